// Locating a note's leading YAML front matter and reading it into display rows.
import type { Text } from "@codemirror/state";

export interface FrontMatterRange {
  from: number;
  to: number;
  raw: string;
}

export type PropertyRow = [key: string, value: string];

/** The front matter at the top of `doc`, or null when line 1 is not exactly "---" or nothing closes it. */
export function findFrontMatter(doc: Text): FrontMatterRange | null {
  if (doc.line(1).text !== "---") return null;
  for (let n = 2; n <= doc.lines; n++) {
    const line = doc.line(n);
    if (line.text !== "---" && line.text !== "...") continue;
    let raw = "";
    for (let k = 2; k < n; k++) raw += doc.line(k).text + "\n";
    return { from: 0, to: n < doc.lines ? line.to + 1 : line.to, raw: raw.replace(/\s+$/, "") };
  }
  return null;
}

const KEY_LINE = /^([A-Za-z0-9_\-]+)\s*:\s*(.*)$/;

function stripQuotes(text: string): string {
  let out = text;
  if (out.startsWith('"') || out.startsWith("'")) out = out.slice(1);
  if (out.endsWith('"') || out.endsWith("'")) out = out.slice(0, -1);
  return out;
}

/** Top-level "key: value" lines only; nested keys, block lists and comments are not shown. */
export function parseProperties(raw: string): PropertyRow[] {
  const rows: PropertyRow[] = [];
  for (const line of raw.split("\n")) {
    const trimmed = line.trim();
    if (trimmed === "" || trimmed.startsWith("#")) continue;
    const m = KEY_LINE.exec(line);
    if (!m) continue;
    const value = m[2].trim();
    if (value.startsWith("[") && value.endsWith("]")) {
      const items = value
        .slice(1, -1)
        .split(",")
        .map((item) => stripQuotes(item.trim()))
        .filter((item) => item !== "");
      rows.push([m[1], items.join(", ")]);
    } else {
      rows.push([m[1], stripQuotes(value)]);
    }
  }
  return rows;
}
