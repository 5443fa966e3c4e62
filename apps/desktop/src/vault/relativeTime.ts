// The short "how long ago" label of a note's time, in the interface language.

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

/** Empty for a missing time; minutes, hours or days ago below 30 days; the date from then on. */
export function relativeTimeLabel(time: number | null | undefined, now: number, locale: string): string {
  if (!time) return "";
  const elapsed = now - time;
  if (elapsed >= 30 * DAY) {
    return new Intl.DateTimeFormat(locale, { year: "numeric", month: "short", day: "numeric" }).format(new Date(time));
  }
  const format = new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  // Math.round takes halves up, as the labels want.
  if (elapsed < HOUR) return format.format(-Math.round(elapsed / MINUTE), "minute");
  if (elapsed < DAY) return format.format(-Math.round(elapsed / HOUR), "hour");
  return format.format(-Math.round(elapsed / DAY), "day");
}
