// The first onboarding step: open an existing folder or create a new vault, with the error box.
import { createSignal, Show, type JSX } from "solid-js";
import FolderOpen from "lucide-solid/icons/folder-open";
import Plus from "lucide-solid/icons/plus";
import { t } from "../i18n";
import { LogoBadge } from "./AppLogo";
import { OnboardingPicture } from "./OnboardingPicture";
import { StepDots } from "./StepDots";
import { createNewVault, openExistingFolder, type FlowHooks } from "./flows";

function ChoiceButton(props: { class: string; icon: JSX.Element; label: string; description: string; disabled: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      class={`${props.class} flex w-full items-center gap-3 rounded-[9px] border border-border-subtle bg-surface px-[13px] py-[11px] text-left hover:bg-surface-tertiary disabled:cursor-wait disabled:opacity-50`}
      disabled={props.disabled}
      onClick={() => props.onClick()}
    >
      <span class="flex h-[34px] w-[34px] shrink-0 items-center justify-center rounded-lg bg-surface-accent-soft text-accent">{props.icon}</span>
      <span class="flex min-w-0 flex-col">
        <span class="text-[13.5px] font-semibold text-text-primary">{props.label}</span>
        <span class="truncate text-[11.5px] text-text-tertiary">{props.description}</span>
      </span>
    </button>
  );
}

export function OnboardingScreen() {
  const [error, setError] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal(false);
  const hooks: FlowHooks = { setError, setBusy };

  return (
    <div class="vt-onboarding flex h-full w-full items-center justify-center overflow-auto bg-surface-secondary p-6">
      <div
        class="vt-onboarding-card flex w-full max-w-[440px] flex-col overflow-hidden rounded-[14px] border border-border-subtle bg-surface-elevated"
        style={{ "box-shadow": "0 12px 40px rgba(0, 0, 0, 0.18)" }}
      >
        <OnboardingPicture>
          <LogoBadge size={62} logoSize={40} />
        </OnboardingPicture>
        <div class="flex flex-col gap-4 px-[22px] pt-5 pb-[22px]">
          <h1 class="m-0 text-[19px] font-bold tracking-[-0.01em] text-text-primary">{t.onboarding.step1Heading()}</h1>
          <p class="m-0 text-[13px] leading-[1.5] text-text-secondary">{t.onboarding.step1Body()}</p>
          <div class="flex flex-col gap-2">
            <ChoiceButton
              class="vt-onboarding-open"
              icon={<FolderOpen size={17} />}
              label={t.onboarding.openExisting()}
              description={t.onboarding.openExistingDesc()}
              disabled={busy()}
              onClick={() => void openExistingFolder(hooks)}
            />
            <ChoiceButton
              class="vt-onboarding-create"
              icon={<Plus size={17} />}
              label={t.onboarding.createNew()}
              description={t.onboarding.createNewDesc()}
              disabled={busy()}
              onClick={() => void createNewVault(hooks)}
            />
          </div>
          <Show when={error()}>
            {(text) => (
              <div
                class="vt-onboarding-error rounded-lg border border-danger px-3 py-[10px] text-[12px] text-text-primary"
                style={{ background: "color-mix(in srgb, var(--color-danger) 8%, transparent)" }}
                role="alert"
              >
                <div class="vt-onboarding-error-text" style={{ "white-space": "pre-line" }}>
                  {text()}
                </div>
                <button
                  type="button"
                  class="vt-onboarding-dismiss mt-[6px] border-0 bg-transparent p-0 text-[11px] text-text-secondary underline"
                  onClick={() => setError(null)}
                >
                  {t.errors.dismiss()}
                </button>
              </div>
            )}
          </Show>
          <StepDots total={2} current={0} />
        </div>
      </div>
    </div>
  );
}
