// Draws the toast list in the window's top right corner; messages enter as text, never as markup.
import { For } from "solid-js";
import { removeToast, runToastAction, toasts, type ToastKind } from "./toasts";

const DOT_COLOURS: Record<ToastKind, string> = {
  success: "#22c55e",
  warning: "#f59e0b",
  error: "#ef4444",
  info: "#5b9bff",
};

export function ToastHost(props: { dismissLabel?: string }) {
  return (
    <div
      class="vt-toast-host pointer-events-none fixed top-[60px] right-6 z-[2147483000] flex max-w-[min(440px,92vw)] flex-col gap-[10px]"
      aria-live="polite"
    >
      <For each={toasts()}>
        {(toast) => (
          <div
            class="vt-toast pointer-events-auto flex min-w-[300px] items-start gap-[10px] rounded-lg border border-border-subtle bg-toast-surface px-3 py-[10px] font-sans text-[13px] leading-snug text-text-primary shadow-lg"
            role={toast.kind === "error" ? "alert" : "status"}
            data-toast-id={toast.id}
            data-kind={toast.kind}
          >
            <span
              class="vt-toast-dot mt-[5px] h-2 w-2 shrink-0 rounded-full"
              style={{ "background-color": DOT_COLOURS[toast.kind] }}
            />
            <div class="vt-toast-message min-w-0 flex-1 break-words" style={{ "white-space": "pre-line" }}>
              {toast.message}
            </div>
            <For each={toast.actions}>
              {(action) => (
                <button
                  type="button"
                  class="vt-toast-action shrink-0 rounded-md border border-border-default bg-transparent px-2 py-[2px] text-[12px] font-semibold text-text-primary hover:bg-surface-secondary"
                  onClick={() => runToastAction(toast.id, action)}
                >
                  {action.label}
                </button>
              )}
            </For>
            <button
              type="button"
              class="vt-toast-dismiss flex h-5 w-5 shrink-0 items-center justify-center rounded-[4px] bg-transparent text-text-tertiary"
              aria-label={props.dismissLabel ?? "Dismiss"}
              onClick={() => removeToast(toast.id)}
            >
              ✕
            </button>
          </div>
        )}
      </For>
    </div>
  );
}
