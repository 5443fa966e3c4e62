// One day of the calendar: its number, the first three notes of the date, and "+N" for the rest.
import { For, Show } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import { t } from "../i18n";
import type { CalendarCell } from "./calendar";
import { dayPreview } from "./calendar";
import { noteItemHandlers } from "./noteItem";

export function CalendarDay(props: { cell: CalendarCell; notes: readonly NoteSummary[]; today: boolean; onChanged: () => void }) {
  const preview = () => dayPreview(props.notes);
  return (
    <div
      class="vt-calendar-day flex min-h-[96px] min-w-0 flex-col gap-1 border-0 border-r border-b border-solid border-border-subtle p-1.5"
      classList={{ "vt-other-month bg-surface-secondary opacity-60": !props.cell.inMonth }}
      data-date={props.cell.key}
    >
      <span
        class="vt-calendar-day-number text-[12px]"
        classList={{ "font-bold text-accent": props.today, "text-text-secondary": !props.today }}
      >
        {props.cell.date.getDate()}
      </span>
      <For each={preview().shown}>
        {(note) => {
          const handlers = noteItemHandlers(() => note, props.onChanged);
          return (
            <button
              type="button"
              class="vt-calendar-note w-full truncate rounded border-0 bg-surface-accent-soft px-1.5 py-0.5 text-left text-[11px] text-text-primary hover:bg-surface-tertiary"
              title={note.title || t.vault.noTitle()}
              data-note-id={note.id}
              {...handlers}
            >
              {note.title || t.vault.noTitle()}
            </button>
          );
        }}
      </For>
      <Show when={preview().more > 0}>
        <span class="vt-calendar-more px-1.5 text-[11px] text-text-tertiary">+{preview().more}</span>
      </Show>
    </div>
  );
}
