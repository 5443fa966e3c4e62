// The General category: language, colour scheme, density, line numbers, threshold, note folder, reset, version.
import { LANGUAGES, locale, setLocale, t, type Locale } from "../i18n";
import { setThemeMode, themeMode, type ThemeMode } from "../app/theme";
import { DENSITIES, setVaultDensity, vaultDensity, type Density } from "../app/vaultPrefs";
import { lineNumbers, setLineNumbers } from "../app/editorSettings";
import { vaultPath } from "../app/stores";
import { Choice, ROW_BUTTON, Row, TEXT_FIELD } from "./controls";
import { formatThreshold } from "./display";

const DENSITY_KEYS = { compact: "densityCompact", comfortable: "densityComfortable", spacious: "densitySpacious" } as const;

export function GeneralCategory(props: {
  threshold: number;
  onThreshold: (field: HTMLInputElement) => void;
  onChangeFolder: () => void;
  onReset: () => void;
  version: string;
}) {
  return (
    <div class="vt-settings-general">
      <Row label={t.settings.language()}>
        <Choice<Locale>
          class="vt-settings-language"
          label={t.settings.language()}
          value={locale()}
          options={LANGUAGES.map((language) => ({ value: language.code, label: language.name }))}
          onChange={setLocale}
        />
      </Row>
      <Row label={t.settings.themeMode()}>
        <Choice<ThemeMode>
          class="vt-settings-theme"
          label={t.settings.themeMode()}
          value={themeMode()}
          options={(["auto", "light", "dark"] as const).map((mode) => ({ value: mode, label: t.theme[mode]() }))}
          onChange={setThemeMode}
        />
      </Row>
      <Row label={t.settings.density()}>
        <Choice<Density>
          class="vt-settings-density"
          label={t.settings.density()}
          value={vaultDensity()}
          options={DENSITIES.map((density) => ({ value: density, label: t.settings[DENSITY_KEYS[density]]() }))}
          onChange={setVaultDensity}
        />
      </Row>
      <Row label={t.settings.editorLineNumbers()}>
        <label class="flex w-fit items-center gap-2 text-[13px] text-text-secondary">
          <input
            type="checkbox"
            class="vt-settings-line-numbers"
            checked={lineNumbers()}
            onChange={(event) => setLineNumbers(event.currentTarget.checked)}
          />
          {t.settings.editorLineNumbers()}
        </label>
      </Row>
      <Row label={t.settings.mcpThreshold()} description={t.settings.mcpThresholdDesc()}>
        <input
          type="number"
          class={`${TEXT_FIELD} vt-settings-threshold w-[100px]`}
          min="0"
          max="1"
          step="0.05"
          value={formatThreshold(props.threshold)}
          onChange={(event) => props.onThreshold(event.currentTarget)}
        />
      </Row>
      <Row label={t.settings.changeFolder()}>
        <div class="flex min-w-0 items-center gap-2">
          <span class="vt-settings-vault-path min-w-0 flex-1 truncate font-mono text-[12px] text-text-secondary">{vaultPath() ?? "—"}</span>
          <button type="button" class={`${ROW_BUTTON} vt-settings-change-folder`} onClick={() => props.onChangeFolder()}>
            {t.settings.changeFolderBtn()}
          </button>
        </div>
      </Row>
      <Row label={t.settings.resetApp()}>
        <button
          type="button"
          class={`${ROW_BUTTON} vt-settings-reset w-fit hover:border-danger hover:text-danger`}
          onClick={() => props.onReset()}
        >
          {t.settings.resetApp()}
        </button>
      </Row>
      <div class="vt-settings-about border-t border-border-subtle pt-3 text-[12px] text-text-tertiary">
        {t.settings.appName()} · {t.settings.version()} {props.version}
      </div>
    </div>
  );
}
