// The decorative band at the top of both onboarding steps: a soft gradient with two circles, its content centred.
import type { ParentProps } from "solid-js";

export function OnboardingPicture(props: ParentProps) {
  return (
    <div
      class="vt-onboarding-picture relative flex h-[120px] shrink-0 items-center justify-center overflow-hidden"
      style={{ background: "linear-gradient(135deg, var(--color-surface-accent-soft), var(--color-surface-tertiary))" }}
    >
      <div
        class="pointer-events-none absolute rounded-full"
        style={{
          width: "130px",
          height: "130px",
          top: "-50px",
          right: "-34px",
          background: "color-mix(in srgb, var(--color-accent) 10%, transparent)",
        }}
      />
      <div
        class="pointer-events-none absolute rounded-full"
        style={{
          width: "74px",
          height: "74px",
          bottom: "-32px",
          left: "-16px",
          background: "color-mix(in srgb, var(--color-accent) 7%, transparent)",
        }}
      />
      <div class="relative flex items-center justify-center">{props.children}</div>
    </div>
  );
}
