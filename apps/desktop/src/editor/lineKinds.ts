// The block kind of every line (blank, heading, list, quote, fenced code, paragraph), scanned line by line.

export type LineKind = "blank" | "heading" | "list" | "blockquote" | "fence" | "paragraph" | "frontmatter";

export interface LineInfo {
  kind: LineKind;
  /** Marker of the fence still open after this line, or null. */
  fence: string | null;
}

const BLANK = /^\s*$/;
const HEADING = /^#{1,6}\s/;
const LIST = /^\s{0,3}(?:[-+*]|\d+[.)])\s+/;
const BLOCKQUOTE = /^\s{0,3}>/;
const FENCE_OPEN = /^\s{0,3}(?:```|~~~)/;
const LIST_CONTINUATION = /^\s{2,}\S/;

/** The kind of one line given the line before it (null at the top or after front matter). */
export function classifyLine(text: string, previous: LineInfo | null): LineInfo {
  const open = previous?.fence ?? null;
  if (open !== null) {
    return { kind: "fence", fence: text.trimStart().startsWith(open) ? null : open };
  }
  if (BLANK.test(text)) return { kind: "blank", fence: null };
  if (HEADING.test(text)) return { kind: "heading", fence: null };
  if (LIST.test(text)) return { kind: "list", fence: null };
  if (BLOCKQUOTE.test(text)) return { kind: "blockquote", fence: null };
  if (FENCE_OPEN.test(text)) {
    return { kind: "fence", fence: text.trimStart().startsWith("~~~") ? "~~~" : "```" };
  }
  if (previous?.kind === "list" && LIST_CONTINUATION.test(text)) return { kind: "list", fence: null };
  return { kind: "paragraph", fence: null };
}

export const FRONT_MATTER_LINE: LineInfo = { kind: "frontmatter", fence: null };

/** Whether a block gap goes above a line of kind `kind` following a line of kind `previous`. */
export function gapBetween(previous: LineInfo | null, current: LineInfo): boolean {
  if (!previous || previous.kind === "frontmatter" || current.kind === "frontmatter") return false;
  if (previous.kind === "blank" || current.kind === "blank") return false;
  if (current.kind === "heading") return true;
  return current.kind !== previous.kind;
}
