// A titled inspector section: "HEADING · N", then its content or the empty text.
import { Show, type ParentProps } from "solid-js";

export function InspectorSection(props: ParentProps<{ name: string; heading: string; count: number; emptyText: string }>) {
  return (
    <section class={`vt-inspector-section vt-inspector-${props.name} flex flex-col gap-2`}>
      <h3 class="vt-inspector-heading m-0 text-[11px] font-semibold tracking-wide text-text-tertiary">
        {`${props.heading} · ${props.count}`}
      </h3>
      <Show when={props.count > 0} fallback={<p class="vt-inspector-empty m-0 text-[12px] text-text-tertiary">{props.emptyText}</p>}>
        {props.children}
      </Show>
    </section>
  );
}
