// The modal frame the prompt and confirm dialogs share: dimmed layer, centred panel, button looks.
import type { ParentProps } from "solid-js";

export const CANCEL_BUTTON =
  "vt-dialog-cancel h-8 rounded-lg border border-border-default bg-transparent px-[14px] text-[12px] font-semibold text-text-secondary";
export const CONFIRM_BUTTON =
  "vt-dialog-confirm h-8 rounded-lg border-0 px-[14px] text-[12px] font-semibold text-white disabled:cursor-not-allowed disabled:opacity-50";

/** A click on the layer itself, outside the panel, is the backdrop's cancel. */
export function DialogLayer(props: ParentProps<{ onBackdrop: () => void }>) {
  return (
    <div
      class="vt-dialog-backdrop fixed inset-0 z-[2147482000] flex items-start justify-center bg-black/40 pt-[18vh] backdrop-blur-sm"
      onClick={(event) => {
        if (event.target === event.currentTarget) props.onBackdrop();
      }}
    >
      <div
        class="vt-dialog flex w-[min(440px,92vw)] flex-col gap-[14px] rounded-xl border border-border-subtle bg-surface-elevated px-5 py-6 font-sans text-text-primary shadow-lg"
        role="dialog"
        aria-modal="true"
      >
        {props.children}
      </div>
    </div>
  );
}
