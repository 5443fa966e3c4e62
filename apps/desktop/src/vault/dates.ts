// Local calendar dates as "YYYY-MM-DD" keys.

const two = (value: number) => String(value).padStart(2, "0");

export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function dateKeyOf(time: number): string {
  return dateKey(new Date(time));
}
