// The step indicator: one dot per step, the current one long and in the accent colour.
import { For } from "solid-js";

export function StepDots(props: { total: number; current: number }) {
  const steps = () => Array.from({ length: props.total }, (_, index) => index);
  return (
    <div class="vt-step-dots flex items-center justify-center gap-[6px]">
      <For each={steps()}>
        {(index) => (
          <span
            class="vt-step-dot h-[6px] rounded-full"
            classList={{ "vt-step-dot-current": index === props.current }}
            style={{
              width: index === props.current ? "16px" : "6px",
              background: index === props.current ? "var(--color-accent)" : "var(--color-border-default)",
              transition: "width 160ms, background-color 160ms",
            }}
          />
        )}
      </For>
    </div>
  );
}
