// The settings dialog: mounted once, opened from the header; its category and loaded values outlive a close.
import { createEffect, createSignal, For, on, onCleanup, onMount, Show } from "solid-js";
import { commands, type McpConfig, type McpHttpInfo, type NoteSlug } from "@vantorel/core-bindings";
import { appVersion } from "@vantorel/ipc";
import { t } from "../i18n";
import { refreshCounter, vaultPath } from "../app/stores";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { GeneralCategory } from "./GeneralCategory";
import { TemplatesCategory } from "./TemplatesCategory";
import { McpCategory } from "./McpCategory";
import { changeFolder, commitThreshold, newTemplate, openTemplate, regenerateToken, resetIndex, setAutostart } from "./actions";
import { formatThreshold } from "./display";

type Category = "general" | "templates" | "mcp";
const CATEGORIES = [
  { id: "general", label: () => t.settings.catGeneral() },
  { id: "templates", label: () => t.settings.catTemplates() },
  { id: "mcp", label: () => t.settings.catAI() },
] as const;

const HTTP_INFO_DELAY_MS = 800;

export function SettingsDialog(props: { open: boolean; onClose: () => void }) {
  const [category, setCategory] = createSignal<Category>("general");
  const [resetConfirm, setResetConfirm] = createSignal(false);
  const [regenerateConfirm, setRegenerateConfirm] = createSignal(false);
  const [version, setVersion] = createSignal("—");
  const [config, setConfig] = createSignal<McpConfig | null>(null);
  const [info, setInfo] = createSignal<McpHttpInfo | null>(null);
  const [tokenShown, setTokenShown] = createSignal(false);
  const [autostart, setAutostartValue] = createSignal(false);
  const [threshold, setThreshold] = createSignal(0.35);
  const [notePaths, setNotePaths] = createSignal<readonly NoteSlug[]>([]);

  onMount(() => {
    appVersion().then(setVersion, () => setVersion("0.0.1"));
  });

  const loadConfig = async () => {
    const result = await commands.mcpConfig().catch(() => null);
    setConfig(result?.status === "ok" ? result.data : null);
  };
  const loadInfo = async () => {
    const result = await commands.mcpHttpInfo().catch(() => null);
    setInfo(result?.status === "ok" ? result.data : null);
  };
  const loadAutostart = async () => {
    const result = await commands.mcpHttpAutostartGet().catch(() => null);
    setAutostartValue(result?.status === "ok" ? result.data : false);
  };
  const loadThreshold = async () => {
    const result = await commands.semanticThreshold().catch(() => null);
    if (result?.status === "ok") setThreshold(result.data);
  };
  const loadNotePaths = async () => {
    const result = await commands.notesPaths().catch(() => null);
    setNotePaths(result?.status === "ok" ? result.data : []);
  };

  createEffect(
    on(vaultPath, (path) => {
      if (path !== null) void loadConfig();
    }),
  );
  createEffect(
    on([() => props.open, category, vaultPath], ([open, shown, path]) => {
      if (open && shown === "mcp" && path !== null) {
        void loadInfo();
        void loadAutostart();
      }
    }),
  );
  createEffect(
    on(
      () => props.open,
      (open) => {
        if (open) void loadThreshold();
      },
    ),
  );
  createEffect(
    on([refreshCounter, vaultPath], ([, path]) => {
      if (path !== null) void loadNotePaths();
    }),
  );

  createEffect(() => {
    if (!props.open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      setResetConfirm(false);
      setRegenerateConfirm(false);
      props.onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    onCleanup(() => window.removeEventListener("keydown", onKeyDown));
  });

  const onThreshold = async (field: HTMLInputElement) => {
    const stored = await commitThreshold(field.value);
    if (stored === null) return;
    setThreshold(stored);
    // The field shows the stored value even when the signal already held it.
    field.value = formatThreshold(stored);
  };

  const onAutostart = async () => {
    await setAutostart(!autostart());
    void loadAutostart();
    setTimeout(() => void loadInfo(), HTTP_INFO_DELAY_MS);
  };

  const onRegenerateConfirmed = async () => {
    setRegenerateConfirm(false);
    if (await regenerateToken()) void loadInfo();
  };

  const onResetConfirmed = () => {
    setResetConfirm(false);
    void resetIndex();
  };

  return (
    <>
      <Show when={props.open}>
        <div
          class="vt-settings-backdrop fixed inset-0 z-[2147480000] flex items-start justify-center px-4 pt-[72px]"
          style={{ background: "rgba(10, 10, 10, 0.4)", "backdrop-filter": "blur(2px)" }}
          onClick={(event) => {
            if (event.target === event.currentTarget) props.onClose();
          }}
        >
          <div
            class="vt-settings flex max-h-[82vh] w-full max-w-[720px] flex-col overflow-hidden rounded-xl border border-border-subtle bg-surface text-text-primary shadow-2xl"
            role="dialog"
            aria-modal="true"
            aria-label={t.settings.title()}
          >
            <div class="flex shrink-0 items-center justify-between border-b border-border-subtle bg-surface-secondary px-[18px] py-3">
              <h2 class="m-0 text-[14px] font-semibold">{t.settings.title()}</h2>
              <button
                type="button"
                class="vt-settings-close flex h-[26px] w-[26px] items-center justify-center rounded-md border-0 bg-transparent text-[16px] text-text-tertiary hover:bg-surface-tertiary"
                aria-label="close"
                onClick={() => props.onClose()}
              >
                ✕
              </button>
            </div>
            <div class="flex min-h-0 flex-1">
              <nav class="flex w-[176px] shrink-0 flex-col gap-[2px] border-r border-border-subtle bg-surface-secondary px-2 py-3">
                <For each={CATEGORIES}>
                  {(entry) => (
                    <button
                      type="button"
                      class={`vt-settings-category vt-settings-category-${entry.id} w-full rounded-md border-0 px-[10px] py-[7px] text-left text-[13px]`}
                      classList={{
                        "font-semibold text-text-primary bg-surface-tertiary": category() === entry.id,
                        "font-medium text-text-secondary bg-transparent": category() !== entry.id,
                      }}
                      aria-current={category() === entry.id ? "page" : undefined}
                      onClick={() => setCategory(entry.id)}
                    >
                      {entry.label()}
                    </button>
                  )}
                </For>
              </nav>
              <div class="vt-settings-content min-w-0 flex-1 overflow-y-auto p-5">
                <Show when={category() === "general"}>
                  <GeneralCategory
                    threshold={threshold()}
                    onThreshold={(field) => void onThreshold(field)}
                    onChangeFolder={() => void changeFolder()}
                    onReset={() => setResetConfirm(true)}
                    version={version()}
                  />
                </Show>
                <Show when={category() === "templates"}>
                  <TemplatesCategory
                    onNew={() => void newTemplate(props.onClose)}
                    onOpen={(name) => openTemplate(name, notePaths(), props.onClose)}
                  />
                </Show>
                <Show when={category() === "mcp"}>
                  <McpCategory
                    config={config()}
                    info={info()}
                    autostart={autostart()}
                    tokenShown={tokenShown()}
                    onToggleToken={() => setTokenShown((shown) => !shown)}
                    onRegenerate={() => setRegenerateConfirm(true)}
                    onAutostart={() => void onAutostart()}
                  />
                </Show>
              </div>
            </div>
          </div>
        </div>
      </Show>
      <ConfirmDialog
        open={props.open && regenerateConfirm()}
        title={t.settings.mcpHttpRegenerate()}
        message={t.settings.mcpHttpRegenerateConfirm()}
        confirmLabel={t.settings.mcpHttpRegenerate()}
        cancelLabel={t.common.cancel()}
        danger
        onConfirm={() => void onRegenerateConfirmed()}
        onCancel={() => setRegenerateConfirm(false)}
      />
      <ConfirmDialog
        open={props.open && resetConfirm()}
        title={t.settings.resetApp()}
        message={t.settings.resetAppConfirm()}
        confirmLabel={t.settings.resetApp()}
        cancelLabel={t.common.cancel()}
        danger
        onConfirm={onResetConfirmed}
        onCancel={() => setResetConfirm(false)}
      />
    </>
  );
}
