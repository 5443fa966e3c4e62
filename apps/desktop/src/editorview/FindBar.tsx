// The find strip between the header and the body: query, "current/total", previous, next, close.
import { onMount } from "solid-js";
import ChevronUpIcon from "lucide-solid/icons/chevron-up";
import ChevronDownIcon from "lucide-solid/icons/chevron-down";
import XIcon from "lucide-solid/icons/x";
import { isComposing } from "../ui/keys";

export interface FindBarProps {
  texts: { find: string; previous: string; next: string; close: string };
  query: string;
  current: number;
  total: number;
  onQueryChange(text: string): void;
  onNext(): void;
  onPrev(): void;
  onClose(): void;
}

export const findCounter = (current: number, total: number) => (total === 0 ? "0/0" : `${current}/${total}`);

const stepButton = "flex h-[26px] w-[26px] shrink-0 items-center justify-center rounded border border-border-subtle text-text-secondary";

export function FindBar(props: FindBarProps) {
  let field!: HTMLInputElement;
  onMount(() => {
    field.focus();
    field.select();
  });
  function onKeyDown(event: KeyboardEvent): void {
    if (isComposing(event)) return;
    if (event.key === "Enter") {
      event.preventDefault();
      if (event.shiftKey) props.onPrev();
      else props.onNext();
    } else if (event.key === "Escape") {
      event.preventDefault();
      props.onClose();
    }
  }
  return (
    <div class="vt-find-bar flex h-10 shrink-0 items-center gap-2 border-b border-border-subtle bg-surface-secondary px-3">
      <input
        ref={field}
        class="vt-find-query h-7 w-full max-w-[320px] rounded border border-border-subtle bg-surface px-2 text-[13px] text-text-primary outline-none"
        placeholder={props.texts.find}
        value={props.query}
        spellcheck={false}
        autocomplete="off"
        onInput={(event) => props.onQueryChange(event.currentTarget.value)}
        onKeyDown={onKeyDown}
      />
      <span class="vt-find-count min-w-[44px] text-right font-mono text-[11px] text-text-tertiary">{findCounter(props.current, props.total)}</span>
      <button type="button" class={`vt-find-prev ${stepButton}`} title={props.texts.previous} aria-label={props.texts.previous} onClick={() => props.onPrev()}>
        <ChevronUpIcon size={14} />
      </button>
      <button type="button" class={`vt-find-next ${stepButton}`} title={props.texts.next} aria-label={props.texts.next} onClick={() => props.onNext()}>
        <ChevronDownIcon size={14} />
      </button>
      <button
        type="button"
        class="vt-find-close flex h-[26px] w-[26px] shrink-0 items-center justify-center text-text-secondary"
        title={props.texts.close}
        aria-label={props.texts.close}
        onClick={() => props.onClose()}
      >
        <XIcon size={14} />
      </button>
    </div>
  );
}
