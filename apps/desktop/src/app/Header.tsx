// The bar across the top of the window: drag region, search button, theme and settings buttons.
import { Show } from "solid-js";
// One file per icon: the package's index would pull every icon through the build.
import Monitor from "lucide-solid/icons/monitor";
import Moon from "lucide-solid/icons/moon";
import Search from "lucide-solid/icons/search";
import Settings from "lucide-solid/icons/settings";
import Sun from "lucide-solid/icons/sun";
import { DRAG_REGION_ATTRIBUTE } from "@vantorel/ipc";
import { t } from "../i18n";
import { cycleThemeMode, themeMode } from "./theme";
import { inVault } from "./route";
import { setPaletteOpen, setSettingsOpen } from "./dialogs";

const drag = { [DRAG_REGION_ATTRIBUTE]: "" };

/** "⌘K" on Apple systems, "Ctrl+K" elsewhere. */
export function searchShortcutLabel(platform: string): string {
  return /Mac|iPhone|iPad|iPod/.test(platform) ? "⌘K" : "Ctrl+K";
}

const ICON_BUTTON =
  "vt-header-button flex h-8 w-8 items-center justify-center rounded-md border-0 bg-transparent text-text-secondary hover:bg-surface-tertiary";

export function Header() {
  const themeIcon = () => {
    const mode = themeMode();
    return mode === "light" ? <Sun size={16} /> : mode === "dark" ? <Moon size={16} /> : <Monitor size={16} />;
  };
  return (
    <header
      class="vt-header flex h-12 shrink-0 items-center gap-3 border-b border-border-subtle bg-surface pr-3 pl-3 select-none"
      {...drag}
    >
      <div class="vt-header-spacer h-full flex-1" {...drag} />
      <Show when={inVault()}>
        <button
          type="button"
          class="vt-header-search flex h-8 w-full max-w-[520px] min-w-0 items-center gap-2 rounded-md border-0 bg-surface-tertiary px-3 text-text-tertiary"
          onClick={() => setPaletteOpen(true)}
        >
          <Search size={14} class="shrink-0" />
          <span class="min-w-0 flex-1 truncate text-left text-[13px]">{t.search.placeholder()}</span>
          <span class="shrink-0 font-mono text-[11px]">{searchShortcutLabel(navigator.platform)}</span>
        </button>
      </Show>
      <div class="vt-header-spacer h-full flex-1" {...drag} />
      <div class="flex items-center gap-1.5">
        <button
          type="button"
          class={`${ICON_BUTTON} vt-theme-button`}
          title={t.theme[themeMode()]()}
          aria-label={t.theme.label()}
          onClick={cycleThemeMode}
        >
          {themeIcon()}
        </button>
        <Show when={inVault()}>
          <button
            type="button"
            class={`${ICON_BUTTON} vt-settings-button`}
            title={t.settings.title()}
            aria-label={t.settings.title()}
            onClick={() => setSettingsOpen(true)}
          >
            <Settings size={16} />
          </button>
        </Show>
      </div>
    </header>
  );
}
