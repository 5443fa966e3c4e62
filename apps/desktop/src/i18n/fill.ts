// Fills "{name}" placeholders of an interface text: the first occurrence of each, taken literally.

export type FillValues = Readonly<Record<string, string | number>>;

/**
 * Replaces the first "{name}" of each given name with its value as plain text.
 * Positions are found in the original text, so a value that itself holds "{…}"
 * is never filled again, and "$&"-like sequences in values stay as typed.
 */
export function fill(text: string, values: FillValues): string {
  const spots: { at: number; end: number; value: string }[] = [];
  for (const [name, value] of Object.entries(values)) {
    const placeholder = `{${name}}`;
    const at = text.indexOf(placeholder);
    if (at >= 0) spots.push({ at, end: at + placeholder.length, value: String(value) });
  }
  spots.sort((a, b) => a.at - b.at);
  let out = "";
  let from = 0;
  for (const spot of spots) {
    out += text.slice(from, spot.at) + spot.value;
    from = spot.end;
  }
  return out + text.slice(from);
}
