// The calendar: a month of whole weeks from Sunday, each day with the notes dated to it.
import { createMemo, createSignal, For } from "solid-js";
import ChevronLeftIcon from "lucide-solid/icons/chevron-left";
import ChevronRightIcon from "lucide-solid/icons/chevron-right";
import type { NoteSummary } from "@vantorel/core-bindings";
import { locale, t } from "../i18n";
import { groupByCalendarDate, monthGrid, shiftMonth } from "./calendar";
import { dateKey } from "./dates";
import { CalendarDay } from "./CalendarDay";

const NAV_BUTTON =
  "flex h-7 items-center justify-center rounded-md border border-solid border-border-default bg-transparent px-2 text-[12px] text-text-primary hover:bg-surface-tertiary";

export function CalendarView(props: { notes: readonly NoteSummary[]; onChanged: () => void }) {
  const now = new Date();
  const [month, setMonth] = createSignal({ year: now.getFullYear(), month: now.getMonth() });
  const byDate = createMemo(() => groupByCalendarDate(props.notes));
  const cells = createMemo(() => monthGrid(month().year, month().month));
  const todayKey = dateKey(now);
  const title = () =>
    new Intl.DateTimeFormat(locale(), { year: "numeric", month: "long" }).format(new Date(month().year, month().month, 1));
  // 2023-01-01 was a Sunday.
  const weekdays = () =>
    Array.from({ length: 7 }, (_, day) => new Intl.DateTimeFormat(locale(), { weekday: "short" }).format(new Date(2023, 0, 1 + day)));
  const step = (by: number) => setMonth((current) => shiftMonth(current.year, current.month, by));
  return (
    <div class="vt-calendar flex h-full min-h-0 flex-col overflow-y-auto p-4">
      <div class="mb-3 flex items-center gap-2">
        <button type="button" class={`vt-calendar-prev ${NAV_BUTTON}`} aria-label="prev month" onClick={() => step(-1)}>
          <ChevronLeftIcon size={14} />
        </button>
        <button type="button" class={`vt-calendar-next ${NAV_BUTTON}`} aria-label="next month" onClick={() => step(1)}>
          <ChevronRightIcon size={14} />
        </button>
        <h3 class="vt-calendar-title m-0 ml-1 text-[15px] font-semibold text-text-primary">{title()}</h3>
        <span class="flex-1" />
        <button
          type="button"
          class={`vt-calendar-today ${NAV_BUTTON}`}
          onClick={() => setMonth({ year: new Date().getFullYear(), month: new Date().getMonth() })}
        >
          {t.timeline.today()}
        </button>
      </div>
      <div class="grid grid-cols-7 text-[11px] font-semibold text-text-tertiary">
        <For each={weekdays()}>{(name) => <span class="vt-calendar-weekday px-1.5 pb-1">{name}</span>}</For>
      </div>
      <div class="vt-calendar-grid grid grid-cols-7 border-0 border-t border-l border-solid border-border-subtle">
        <For each={cells()}>
          {(cell) => (
            <CalendarDay cell={cell} notes={byDate().get(cell.key) ?? []} today={cell.key === todayKey} onChanged={props.onChanged} />
          )}
        </For>
      </div>
    </div>
  );
}
