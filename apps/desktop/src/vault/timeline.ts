// The timeline's groups: notes newest first by update, one group per local date, with their headings.
import { dateKeyOf } from "./dates";

export interface TimelineNote {
  readonly updated_at: number;
}

export interface TimelineGroup<T> {
  readonly key: string;
  readonly notes: T[];
}

export function byUpdateNewestFirst<T extends TimelineNote>(notes: readonly T[]): T[] {
  return [...notes].sort((a, b) => b.updated_at - a.updated_at);
}

/** Runs of consecutive notes on the same local date. */
export function timelineGroups<T extends TimelineNote>(sorted: readonly T[]): TimelineGroup<T>[] {
  const groups: TimelineGroup<T>[] = [];
  for (const note of sorted) {
    const key = dateKeyOf(note.updated_at);
    const last = groups[groups.length - 1];
    if (last && last.key === key) last.notes.push(note);
    else groups.push({ key, notes: [note] });
  }
  return groups;
}

export interface HeadingTexts {
  readonly today: string;
  readonly yesterday: string;
}

const DAY = 86_400_000;

export function timelineHeading(key: string, now: number, locale: string, texts: HeadingTexts): string {
  if (key === dateKeyOf(now)) return texts.today;
  if (key === dateKeyOf(now - DAY)) return texts.yesterday;
  const [year, month, day] = key.split("-").map(Number);
  return new Intl.DateTimeFormat(locale, { year: "numeric", month: "long", day: "numeric", weekday: "short" }).format(
    new Date(year, month - 1, day),
  );
}
