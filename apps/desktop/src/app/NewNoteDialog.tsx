// The new-note dialog: a title, optionally a template, and the folder the note will land in.
import { createEffect, createSignal, For, on, Show } from "solid-js";
import type { TemplateDto } from "@vantorel/core-bindings";
import { isComposing } from "../ui/keys";
import { CANCEL_BUTTON, CONFIRM_BUTTON } from "../ui/DialogLayer";

export interface NewNoteDialogProps {
  open: boolean;
  templates: readonly TemplateDto[];
  initialTemplate: string | null;
  folder: string | null;
  title: string;
  placeholder: string;
  templateLabel: string;
  blankLabel: string;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm: (title: string, template: TemplateDto | null) => void;
  onCancel: () => void;
}

// The blank entry's value: no template file has an empty name, so no template can be taken for it.
const BLANK = "";

export function NewNoteDialog(props: NewNoteDialogProps) {
  const [title, setTitle] = createSignal("");
  const [choice, setChoice] = createSignal(BLANK);
  let field: HTMLInputElement | undefined;

  createEffect(
    on(
      () => props.open,
      (open) => {
        if (!open) return;
        setTitle("");
        setChoice(props.initialTemplate ?? BLANK);
        queueMicrotask(() => {
          field?.focus();
          field?.select();
        });
      },
    ),
  );

  const trimmed = () => title().trim();
  const confirm = () => {
    if (!trimmed()) return;
    props.onConfirm(trimmed(), props.templates.find((template) => template.name === choice()) ?? null);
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
      <div
        class="vt-dialog-backdrop vt-new-note-backdrop fixed inset-0 z-[2147482000] flex items-start justify-center bg-black/40 pt-[18vh] backdrop-blur-sm"
        onClick={(event) => {
          if (event.target === event.currentTarget) props.onCancel();
        }}
      >
        <div
          class="vt-dialog vt-new-note-dialog flex w-[min(460px,92vw)] flex-col gap-[14px] rounded-xl border border-border-subtle bg-surface-elevated px-5 py-6 font-sans text-text-primary shadow-lg"
          role="dialog"
          aria-modal="true"
        >
          <div class="flex min-w-0 items-baseline gap-2">
            <h2 class="vt-dialog-title m-0 shrink-0 text-[15px] font-semibold tracking-tight">{props.title}</h2>
            <Show when={props.folder}>
              {(folder) => (
                <span class="vt-new-note-folder min-w-0 truncate text-[12px] text-text-tertiary" title={folder()}>
                  ↳ {folder()}
                </span>
              )}
            </Show>
          </div>
          <input
            ref={field}
            class="vt-new-note-title h-9 w-full rounded-lg border border-border-default bg-surface-secondary px-3 text-[14px] text-text-primary outline-none focus:border-accent focus:ring-2 focus:ring-[color-mix(in_oklab,var(--color-accent)_25%,transparent)]"
            type="text"
            spellcheck={false}
            placeholder={props.placeholder}
            value={title()}
            onInput={(event) => setTitle(event.currentTarget.value)}
            onKeyDown={onKeyDown}
          />
          <Show when={props.templates.length > 0}>
            <label class="flex items-center gap-2 text-[12px] text-text-secondary">
              <span>{props.templateLabel}</span>
              <select
                class="vt-new-note-template h-8 flex-1 rounded-lg border border-border-default bg-surface-secondary px-2 text-[13px] text-text-primary"
                value={choice()}
                onChange={(event) => setChoice(event.currentTarget.value)}
              >
                <option value={BLANK}>{props.blankLabel}</option>
                <For each={props.templates}>{(template) => <option value={template.name}>{template.name}</option>}</For>
              </select>
            </label>
          </Show>
          <div class="mt-1 flex justify-end gap-2">
            <button type="button" class={CANCEL_BUTTON} onClick={() => props.onCancel()}>
              {props.cancelLabel}
            </button>
            <button
              type="button"
              class={`${CONFIRM_BUTTON} vt-new-note-confirm bg-accent hover:bg-accent-hover`}
              disabled={!trimmed()}
              onClick={confirm}
            >
              {props.confirmLabel}
            </button>
          </div>
        </div>
      </div>
    </Show>
  );
}
