// The second onboarding step: the MCP client configuration to copy; only Skip and Get started close it.
import { createSignal, onMount, Show } from "solid-js";
import Check from "lucide-solid/icons/check";
import Copy from "lucide-solid/icons/copy";
import { commands } from "@vantorel/core-bindings";
import { t } from "../i18n";
import { finishMcpStep } from "../app/stores";
import { copyText } from "../ui/clipboard";
import { LogoBadge } from "./AppLogo";
import { OnboardingPicture } from "./OnboardingPicture";
import { StepDots } from "./StepDots";
import { ClientMarkColumn, Connector } from "./ClientMarks";

const COPIED_MS = 1600;

export function McpStep() {
  const [snippet, setSnippet] = createSignal<string | null>(null);
  const [copied, setCopied] = createSignal(false);

  onMount(() => {
    commands.mcpConfig().then(
      (result) => setSnippet(result.status === "ok" ? result.data.snippet : ""),
      () => setSnippet(""),
    );
  });

  const copy = async () => {
    if (!(await copyText(snippet() ?? ""))) return;
    setCopied(true);
    // Each copy keeps its own timer; none is cancelled.
    setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div
      class="vt-mcp-step fixed inset-0 z-[2147481000] flex items-center justify-center p-6"
      style={{ background: "rgba(10, 10, 10, 0.45)", "backdrop-filter": "blur(2px)" }}
    >
      <div
        class="vt-mcp-step-card flex w-full max-w-[480px] flex-col overflow-hidden rounded-[14px] border border-border-subtle bg-surface-elevated text-text-primary"
        style={{ "box-shadow": "0 16px 48px rgba(0, 0, 0, 0.28)" }}
        role="dialog"
        aria-modal="true"
      >
        <OnboardingPicture>
          <div class="flex items-center gap-5">
            <ClientMarkColumn side="left" />
            <Connector />
            <LogoBadge size={56} logoSize={36} />
            <Connector />
            <ClientMarkColumn side="right" />
          </div>
        </OnboardingPicture>
        <div class="flex flex-col gap-[14px] px-[22px] pt-5 pb-[22px]">
          <h1 class="m-0 text-[19px] font-bold tracking-[-0.01em]">{t.onboarding.step2Heading()}</h1>
          <p class="m-0 text-[13px] leading-[1.5] text-text-secondary">{t.onboarding.step2Body()}</p>
          <div class="vt-mcp-snippet-box relative rounded-[9px] border border-border-subtle bg-surface-code">
            <pre
              class="vt-mcp-snippet m-0 max-h-[160px] overflow-auto px-[14px] py-3 font-mono text-[11.5px] leading-[1.5] whitespace-pre"
              style={{ color: "#e6e6e6" }}
            >
              {snippet() ?? "…"}
            </pre>
            <button
              type="button"
              class="vt-mcp-copy absolute top-2 right-2 flex items-center gap-1 rounded-md border-0 px-2 py-1 text-[11px]"
              style={{ background: "rgba(255, 255, 255, 0.1)", color: "#e6e6e6" }}
              onClick={() => void copy()}
            >
              <Show when={copied()} fallback={<Copy size={12} />}>
                <Check size={12} />
              </Show>
              <span class="vt-mcp-copy-label">{copied() ? t.onboarding.copied() : t.onboarding.copy()}</span>
            </button>
          </div>
          <p class="m-0 text-[11.5px] text-text-tertiary">{t.onboarding.step2Hint()}</p>
          <div class="flex items-center justify-between">
            <StepDots total={2} current={1} />
            <div class="flex gap-2">
              <button
                type="button"
                class="vt-mcp-skip h-8 rounded-lg border border-border-default bg-transparent px-[14px] text-[12px] font-semibold text-text-secondary"
                onClick={finishMcpStep}
              >
                {t.onboarding.skip()}
              </button>
              <button
                type="button"
                class="vt-mcp-finish h-8 rounded-lg border-0 bg-accent px-[14px] text-[12px] font-semibold text-white hover:bg-accent-hover"
                onClick={finishMcpStep}
              >
                {t.onboarding.finish()}
              </button>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
