// The note's file name as an editable title: committing a new name renames the file.
import { createEffect, on, Show } from "solid-js";
import LockIcon from "lucide-solid/icons/lock";
import { isComposing } from "../ui/keys";
import { FOCUS_EDITOR } from "../editor/documentEvents";
import { decideTitleCommit, fileNameOf, hasForbiddenCharacter, withoutForbiddenCharacters } from "./noteName";

export interface TitleFieldProps {
  path: string;
  /** Moves on every reload of the note record, which puts the current name back. */
  version: number;
  locked: boolean;
  lockedLabel: string;
  onRename(newPath: string): void;
  onInvalidName(): void;
}

export function TitleField(props: TitleFieldProps) {
  let field!: HTMLInputElement;
  let lastCommitted = fileNameOf(props.path);

  createEffect(
    on(
      () => [props.path, props.version] as const,
      ([path]) => {
        lastCommitted = fileNameOf(path);
        field.value = lastCommitted;
      },
    ),
  );

  function commit(): void {
    const decision = decideTitleCommit(field.value, lastCommitted, props.path);
    switch (decision.kind) {
      case "restore":
        field.value = lastCommitted;
        return;
      case "unchanged":
        return;
      case "invalid":
        field.value = lastCommitted;
        props.onInvalidName();
        return;
      case "rename":
        lastCommitted = decision.name;
        props.onRename(decision.path);
    }
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (isComposing(event)) return;
    if (event.key === "Enter" || event.key === "ArrowDown" || event.key === "Tab") {
      event.preventDefault();
      commit();
      document.dispatchEvent(new CustomEvent(FOCUS_EDITOR));
    } else if (event.key === "Escape") {
      event.preventDefault();
      field.value = lastCommitted;
      field.blur();
    }
  }

  function onPaste(event: ClipboardEvent): void {
    const pasted = event.clipboardData?.getData("text/plain") ?? "";
    if (!hasForbiddenCharacter(pasted)) return;
    event.preventDefault();
    const clean = withoutForbiddenCharacters(pasted);
    const start = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? start;
    field.value = field.value.slice(0, start) + clean + field.value.slice(end);
    field.setSelectionRange(start + clean.length, start + clean.length);
  }

  return (
    <div class="flex items-center gap-2">
      <input
        ref={field}
        class="vt-inline-title min-w-0 flex-1 border-none bg-transparent text-text-primary outline-none"
        style={{
          padding: "32px var(--prose-side-pad) 16px",
          "font-size": "var(--text-inline-title)",
          "font-weight": 700,
          "line-height": "var(--leading-heading)",
          "letter-spacing": "-0.02em",
        }}
        spellcheck={false}
        autocomplete="off"
        onKeyDown={onKeyDown}
        onBlur={commit}
        onPaste={onPaste}
      />
      <Show when={props.locked}>
        <span class="vt-title-lock shrink-0 text-text-tertiary" title={props.lockedLabel} style={{ "margin-right": "var(--prose-side-pad)" }}>
          <LockIcon size={18} />
        </span>
      </Show>
    </div>
  );
}
