// A modal asking for one line of text; the caller closes it from its confirm and cancel callbacks.
import { createEffect, createSignal, on, Show } from "solid-js";
import { isComposing } from "./keys";
import { CANCEL_BUTTON, CONFIRM_BUTTON, DialogLayer } from "./DialogLayer";

export interface PromptDialogProps {
  open: boolean;
  title: string;
  placeholder: string;
  initialValue?: string;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm: (value: string) => void;
  onCancel: () => void;
}

export function PromptDialog(props: PromptDialogProps) {
  const [value, setValue] = createSignal("");
  let field: HTMLInputElement | undefined;

  createEffect(
    on(
      () => props.open,
      (open) => {
        if (!open) return;
        setValue(props.initialValue ?? "");
        queueMicrotask(() => {
          field?.focus();
          field?.select();
        });
      },
    ),
  );

  const trimmed = () => value().trim();
  const confirm = () => {
    if (trimmed()) props.onConfirm(trimmed());
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (isComposing(event)) return;
    if (event.key === "Enter") {
      event.preventDefault();
      confirm();
    } else if (event.key === "Escape") {
      event.preventDefault();
      props.onCancel();
    }
  };

  return (
    <Show when={props.open}>
      <DialogLayer onBackdrop={() => props.onCancel()}>
        <h2 class="vt-dialog-title m-0 text-[15px] font-semibold tracking-tight">{props.title}</h2>
        <input
          ref={field}
          class="vt-prompt-field h-9 w-full rounded-lg border border-border-default bg-surface-secondary px-3 text-[14px] text-text-primary outline-none focus:border-accent focus:ring-2 focus:ring-[color-mix(in_oklab,var(--color-accent)_25%,transparent)]"
          type="text"
          spellcheck={false}
          placeholder={props.placeholder}
          value={value()}
          onInput={(event) => setValue(event.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        <div class="mt-1 flex justify-end gap-2">
          <button type="button" class={CANCEL_BUTTON} onClick={() => props.onCancel()}>
            {props.cancelLabel}
          </button>
          <button
            type="button"
            class={`${CONFIRM_BUTTON} bg-accent enabled:hover:bg-accent-hover`}
            disabled={!trimmed()}
            onClick={confirm}
          >
            {props.confirmLabel}
          </button>
        </div>
      </DialogLayer>
    </Show>
  );
}
