// The calendar's pure parts: the date a note is filed under, notes grouped by date, and a month's grid.
import { dateKey, dateKeyOf } from "./dates";

export interface CalendarNote {
  readonly path: string;
  readonly created_at: number;
}

const DAILY_NAME = /^(\d{4})-(\d{2})-(\d{2})$/;
const NOTE_EXTENSION = /\.(md|markdown)$/i;

/** A "YYYY-MM-DD" file name dates the note (overflowing days carry into the next month); else its creation. */
export function calendarDateKey(note: CalendarNote): string {
  const name = note.path.slice(note.path.lastIndexOf("/") + 1).replace(NOTE_EXTENSION, "");
  const daily = DAILY_NAME.exec(name);
  if (daily) return dateKey(new Date(Number(daily[1]), Number(daily[2]) - 1, Number(daily[3])));
  return dateKeyOf(note.created_at);
}

/** Date key → its notes, each group in the order given. */
export function groupByCalendarDate<T extends CalendarNote>(notes: readonly T[]): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const note of notes) {
    const key = calendarDateKey(note);
    const group = groups.get(key);
    if (group) group.push(note);
    else groups.set(key, [note]);
  }
  return groups;
}

export interface CalendarCell {
  readonly date: Date;
  readonly key: string;
  readonly inMonth: boolean;
}

/** Whole weeks from the Sunday on or before the 1st, as many as the month needs. */
export function monthGrid(year: number, month: number): CalendarCell[] {
  const first = new Date(year, month, 1);
  const daysInMonth = new Date(year, month + 1, 0).getDate();
  const lead = first.getDay();
  const cellCount = Math.ceil((lead + daysInMonth) / 7) * 7;
  const cells: CalendarCell[] = [];
  for (let index = 0; index < cellCount; index++) {
    const date = new Date(year, month, 1 - lead + index);
    cells.push({ date, key: dateKey(date), inMonth: date.getMonth() === month });
  }
  return cells;
}

/** The month `step` months away; months wrap into the neighbouring years. */
export function shiftMonth(year: number, month: number, step: number): { year: number; month: number } {
  const date = new Date(year, month + step, 1);
  return { year: date.getFullYear(), month: date.getMonth() };
}

/** The first three notes of a day and how many more it has. */
export function dayPreview<T>(notes: readonly T[], shown = 3): { shown: readonly T[]; more: number } {
  return { shown: notes.slice(0, shown), more: Math.max(0, notes.length - shown) };
}
