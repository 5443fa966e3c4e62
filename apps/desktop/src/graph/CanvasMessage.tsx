// A line of text centred over a canvas view: loading, empty or failed.
import { Show } from "solid-js";

export function CanvasMessage(props: { text: string | null; danger?: boolean }) {
  return (
    <Show when={props.text}>
      <div class="pointer-events-none absolute inset-0 flex items-center justify-center p-6 text-center text-[13px]" classList={{ "text-danger": props.danger === true, "text-text-tertiary": props.danger !== true }} data-canvas-message>
        {props.text}
      </div>
    </Show>
  );
}
