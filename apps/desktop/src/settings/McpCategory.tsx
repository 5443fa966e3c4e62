// The MCP category: the client configuration to copy, and the HTTP server's status, token, address, log-in start and command.
import type { McpConfig, McpHttpInfo } from "@vantorel/core-bindings";
import { t } from "../i18n";
import { CodeValue, HINT, ROW_BUTTON, Row } from "./controls";
import { displayedToken } from "./display";
import { copyWithToast } from "./actions";

export function McpCategory(props: {
  config: McpConfig | null;
  info: McpHttpInfo | null;
  autostart: boolean;
  tokenShown: boolean;
  onToggleToken: () => void;
  onRegenerate: () => void;
  onAutostart: () => void;
}) {
  const copyButton = (className: string, text: () => string) => (
    <button type="button" class={`${ROW_BUTTON} ${className}`} onClick={() => void copyWithToast(text())}>
      {t.settings.mcpCopy()}
    </button>
  );
  return (
    <div class="vt-settings-mcp flex flex-col">
      <p class={`${HINT} mb-4`}>{t.settings.mcpDesc()}</p>
      <div class="mb-2 flex items-center justify-between gap-2">
        <span class="font-mono text-[12px] text-text-secondary">claude_desktop_config.json</span>
        {copyButton("vt-settings-mcp-config-copy", () => props.config?.snippet ?? "")}
      </div>
      <pre class="vt-settings-mcp-snippet m-0 mb-2 max-h-[200px] overflow-auto rounded-md border border-border-subtle bg-surface-code px-3 py-[10px] font-mono text-[12px] text-[#e6e6e6] select-text">
        {props.config?.snippet ?? "…"}
      </pre>
      <p class={`${HINT} mb-4`}>{t.settings.mcpConfigHint()}</p>

      <div class="border-t border-border-subtle pt-4">
        <div class="mb-2 flex items-center gap-3">
          <span class="text-[13px] font-semibold text-text-primary">{t.settings.mcpHttpTitle()}</span>
          <span
            class="vt-settings-mcp-status text-[12px]"
            style={{ color: props.info?.running ? "var(--color-success, #16a34a)" : "var(--color-text-tertiary)" }}
          >
            {props.info?.running ? `● ${t.settings.mcpHttpRunning()}` : `○ ${t.settings.mcpHttpStopped()}`}
          </span>
        </div>
        <p class={`${HINT} mb-4`}>{t.settings.mcpHttpDesc()}</p>
        <Row label={t.settings.mcpHttpToken()}>
          <div class="flex min-w-0 items-center gap-2">
            <CodeValue
              class="vt-settings-token"
              text={displayedToken(props.info?.token, props.tokenShown)}
              selectable={props.tokenShown}
            />
            <button type="button" class={`${ROW_BUTTON} vt-settings-token-toggle`} onClick={() => props.onToggleToken()}>
              {props.tokenShown ? t.settings.mcpHttpHide() : t.settings.mcpHttpShow()}
            </button>
            {copyButton("vt-settings-token-copy", () => props.info?.token ?? "")}
            <button type="button" class={`${ROW_BUTTON} vt-settings-token-regenerate`} onClick={() => props.onRegenerate()}>
              {t.settings.mcpHttpRegenerate()}
            </button>
          </div>
        </Row>
        <Row label={t.settings.mcpHttpUrl()} description={t.settings.mcpHttpClientHint()}>
          <div class="flex min-w-0 items-center gap-2">
            <CodeValue class="vt-settings-url" text={props.info?.url ?? "…"} wrap />
            {copyButton("vt-settings-url-copy", () => props.info?.url ?? "")}
          </div>
        </Row>
        <Row label={t.settings.mcpHttpAutostart()} description={t.settings.mcpHttpAutostartDesc()}>
          <label class="flex w-fit items-center gap-2 text-[13px] text-text-secondary">
            <input
              type="checkbox"
              class="vt-settings-autostart"
              checked={props.autostart}
              onChange={(event) => {
                // The box follows the value the back end reports, not the click.
                event.currentTarget.checked = props.autostart;
                props.onAutostart();
              }}
            />
            {t.settings.mcpHttpAutostart()}
          </label>
        </Row>
        <Row label={t.settings.mcpHttpServeCommand()} description={t.settings.mcpHttpServeHint()}>
          <div class="flex min-w-0 items-center gap-2">
            <CodeValue class="vt-settings-serve" text={props.info?.serve_command ?? "…"} />
            {copyButton("vt-settings-serve-copy", () => props.info?.serve_command ?? "")}
          </div>
        </Row>
      </div>
    </div>
  );
}
