// Callout blocks ("> [!type]" and the quoted lines after it), found around the lines being drawn.
import type { Text } from "@codemirror/state";

const CALLOUT_TITLE = /^>\s*\[!([A-Za-z]+)\](?:\+|-)?/;

export interface CalloutLine {
  type: string;
  title: boolean;
}

/**
 * The callout a line belongs to. Only the run of quoted lines around it is read, so drawing the visible
 * lines costs the length of their quote blocks, not of the document.
 */
export function calloutAt(doc: Text, lineNumber: number, cache: Map<number, CalloutLine | null>): CalloutLine | null {
  if (cache.has(lineNumber)) return cache.get(lineNumber)!;
  if (!doc.line(lineNumber).text.startsWith(">")) return null;
  let first = lineNumber;
  while (first > 1 && doc.line(first - 1).text.startsWith(">")) first--;
  let type: string | null = null;
  for (let n = first; n <= doc.lines; n++) {
    const text = doc.line(n).text;
    if (!text.startsWith(">")) break;
    let entry: CalloutLine | null = null;
    if (type !== null) entry = { type, title: false };
    else {
      const m = CALLOUT_TITLE.exec(text);
      if (m) {
        type = m[1].toLowerCase();
        entry = { type, title: true };
      }
    }
    cache.set(n, entry);
  }
  return cache.get(lineNumber) ?? null;
}
