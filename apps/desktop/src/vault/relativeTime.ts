// The short "how long ago" label of a note's time, in the interface language.

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

// Building a formatter costs far more than using one, and a large vault labels thousands of items.
const formatters = new Map<string, { relative: Intl.RelativeTimeFormat; date: Intl.DateTimeFormat }>();
function formattersFor(locale: string) {
  let found = formatters.get(locale);
  if (!found) {
    found = {
      relative: new Intl.RelativeTimeFormat(locale, { numeric: "auto" }),
      date: new Intl.DateTimeFormat(locale, { year: "numeric", month: "short", day: "numeric" }),
    };
    formatters.set(locale, found);
  }
  return found;
}

/** Empty for a missing time; minutes, hours or days ago below 30 days; the date from then on. */
export function relativeTimeLabel(time: number | null | undefined, now: number, locale: string): string {
  if (!time) return "";
  const elapsed = now - time;
  const { relative, date } = formattersFor(locale);
  if (elapsed >= 30 * DAY) return date.format(new Date(time));
  // Math.round takes halves up, as the labels want.
  if (elapsed < HOUR) return relative.format(-Math.round(elapsed / MINUTE), "minute");
  if (elapsed < DAY) return relative.format(-Math.round(elapsed / HOUR), "hour");
  return relative.format(-Math.round(elapsed / DAY), "day");
}
