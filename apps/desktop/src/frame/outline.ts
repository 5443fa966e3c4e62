// The inspector's outline: the Markdown headings of a note body, skipping ``` fenced code.

export interface OutlineEntry {
  readonly level: number;
  readonly text: string;
  /** 1-based line number in the body. */
  readonly line: number;
}

// dotAll: a CRLF note leaves "\r" at each line's end.
const HEADING = /^(#{1,6})\s+(.+)$/s;

export function extractOutline(body: string): OutlineEntry[] {
  const entries: OutlineEntry[] = [];
  let inFence = false;
  body.split("\n").forEach((line, index) => {
    if (line.startsWith("```")) {
      inFence = !inFence;
      return;
    }
    if (inFence) return;
    const match = HEADING.exec(line);
    if (!match) return;
    entries.push({ level: match[1].length, text: match[2].trim(), line: index + 1 });
  });
  return entries;
}

/** Indentation of an entry in pixels. */
export const outlineIndent = (level: number) => 4 + 12 * (level - 1);
