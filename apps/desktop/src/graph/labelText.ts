// Cuts a title to a label length, counting Unicode scalar values so no surrogate pair is split.

/** The title itself when it has at most `max` characters, else its first `max − 1` and "…". */
export function cutLabel(title: string, max: number): string {
  const chars = Array.from(title);
  return chars.length > max ? chars.slice(0, max - 1).join("") + "…" : title;
}
