// A modal asking to confirm an action; Enter confirms, Escape and the backdrop cancel.
import { createEffect, onCleanup, Show } from "solid-js";
import { isComposing } from "./keys";
import { CANCEL_BUTTON, CONFIRM_BUTTON, DialogLayer } from "./DialogLayer";

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  /** Plain text; line breaks are kept. */
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  let confirmButton: HTMLButtonElement | undefined;
  let cancelButton: HTMLButtonElement | undefined;

  createEffect(() => {
    if (!props.open) return;
    queueMicrotask(() => confirmButton?.focus());
    const onKeyDown = (event: KeyboardEvent) => {
      if (isComposing(event)) return;
      if (event.key === "Enter") {
        event.preventDefault();
        // Enter on a focused Cancel button means cancel, never the (possibly destructive) confirm.
        if (document.activeElement === cancelButton) props.onCancel();
        else props.onConfirm();
      } else if (event.key === "Escape") {
        event.preventDefault();
        props.onCancel();
      }
    };
    document.addEventListener("keydown", onKeyDown);
    onCleanup(() => document.removeEventListener("keydown", onKeyDown));
  });

  return (
    <Show when={props.open}>
      <DialogLayer onBackdrop={() => props.onCancel()}>
        <h2 class="vt-dialog-title m-0 text-[15px] font-semibold tracking-tight">{props.title}</h2>
        <p class="vt-dialog-message m-0 text-[14px] text-text-secondary" style={{ "white-space": "pre-line" }}>
          {props.message}
        </p>
        <div class="mt-1 flex justify-end gap-2">
          <button ref={cancelButton} type="button" class={CANCEL_BUTTON} onClick={() => props.onCancel()}>
            {props.cancelLabel}
          </button>
          <button
            ref={confirmButton}
            type="button"
            classList={{
              [CONFIRM_BUTTON]: true,
              "bg-accent hover:bg-accent-hover": !props.danger,
              "vt-dialog-danger bg-danger": !!props.danger,
            }}
            onClick={() => props.onConfirm()}
          >
            {props.confirmLabel}
          </button>
        </div>
      </DialogLayer>
    </Show>
  );
}
