// The settings dialog's shared pieces: labelled rows, choices, row buttons, fields and code values.
import { For, type JSX, type ParentProps } from "solid-js";
import ChevronDown from "lucide-solid/icons/chevron-down";

export const ROW_BUTTON =
  "vt-settings-button h-7 shrink-0 rounded-md border border-border-default bg-surface-secondary px-3 text-[12px] font-semibold text-text-primary";
export const TEXT_FIELD =
  "vt-settings-field h-8 rounded-md border border-border-default bg-surface-secondary px-[10px] text-[13px] text-text-primary outline-none";
export const HINT = "m-0 text-[13px] text-text-tertiary";

export function Row(props: ParentProps<{ label: string; description?: string; class?: string }>) {
  return (
    <div class={`vt-settings-row mb-4 flex flex-col gap-[6px] ${props.class ?? ""}`}>
      <div class="text-[13px] font-medium text-text-primary">{props.label}</div>
      {props.children}
      {props.description ? <p class={HINT}>{props.description}</p> : null}
    </div>
  );
}

export interface ChoiceOption<T extends string> {
  readonly value: T;
  readonly label: string;
}

export function Choice<T extends string>(props: {
  class: string;
  label: string;
  value: T;
  options: readonly ChoiceOption<T>[];
  onChange: (value: T) => void;
}): JSX.Element {
  // The native look ignores the page's colours (light boxes in the dark scheme): drawn here instead.
  return (
    <div class="relative w-fit">
      <select
        class={`${props.class} h-7 appearance-none rounded-md border border-border-subtle bg-surface pr-7 pl-3 text-[12px] text-text-secondary`}
        aria-label={props.label}
        title={props.label}
        value={props.value}
        onChange={(event) => props.onChange(event.currentTarget.value as T)}
      >
        <For each={props.options}>
          {(option) => (
            <option value={option.value} selected={option.value === props.value}>
              {option.label}
            </option>
          )}
        </For>
      </select>
      <ChevronDown size={14} class="pointer-events-none absolute top-[7px] right-2 text-text-tertiary" />
    </div>
  );
}

/** A value shown as code in a bordered field that takes the row's remaining width. */
export function CodeValue(props: { class: string; text: string; wrap?: boolean; selectable?: boolean }) {
  return (
    <div
      class={`${props.class} min-w-0 flex-1 rounded-md border border-border-default px-[10px] py-[6px] font-mono text-[12px] text-text-primary`}
      classList={{ "truncate": !props.wrap, "break-all": !!props.wrap, "select-none": props.selectable === false }}
      title={props.selectable === false ? undefined : props.text}
    >
      {props.text}
    </div>
  );
}
