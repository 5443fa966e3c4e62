// Cuts a title to a label length, counting Unicode scalar values so no surrogate pair is split.

/** The title itself when it has at most `max` characters, else its first `max − 1` and "…". */
export function cutLabel(title: string, max: number): string {
  // No more UTF-16 units than `max` means no more scalar values either: most titles stop here.
  if (title.length <= max) return title;
  const chars = Array.from(title);
  return chars.length > max ? chars.slice(0, max - 1).join("") + "…" : title;
}
