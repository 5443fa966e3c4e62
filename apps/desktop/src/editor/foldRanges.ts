// Fold ranges of headings (their section) and list items (their deeper-indented lines).
import type { Text } from "@codemirror/state";

const HEADING = /^(#{1,6})\s/;
const LIST_ITEM = /^(\s*)(?:[-*+]|\d+[.)])\s/;
const BLANK = /^\s*$/;

export interface FoldRange {
  from: number;
  to: number;
  list: boolean;
}

const indentOf = (text: string) => /^\s*/.exec(text)![0].length;

/**
 * The fold range that starts on line n, or null. With `probe` only the first folded line is looked for,
 * so drawing chevrons never walks a whole section; `to` is then not the real end.
 */
export function foldRangeAt(doc: Text, n: number, probe = false): FoldRange | null {
  const line = doc.line(n);
  const heading = HEADING.exec(line.text);
  const item = heading ? null : LIST_ITEM.exec(line.text);
  if (!heading && !item) return null;
  const level = heading?.[1].length ?? 0;
  const indent = item ? indentOf(line.text) : 0;
  let lastContent = -1;
  for (let k = n + 1; k <= doc.lines; k++) {
    const text = doc.line(k).text;
    if (heading) {
      const next = HEADING.exec(text);
      if (next && next[1].length <= level) break;
    }
    if (BLANK.test(text)) continue;
    if (item && indentOf(text) <= indent) break;
    lastContent = k;
    if (probe) break;
  }
  if (lastContent < 0) return null;
  return { from: line.to, to: doc.line(lastContent).to, list: !heading };
}
