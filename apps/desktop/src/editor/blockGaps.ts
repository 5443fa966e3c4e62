// Vertical space where one kind of Markdown block follows another, kept up to date line range by line range.
import { type ChangeSet, EditorState, StateField, type Text } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, WidgetType } from "@codemirror/view";
import { findFrontMatter } from "./frontMatter";
import { classifyLine, FRONT_MATTER_LINE, gapBetween, type LineInfo, type LineKind } from "./lineKinds";

class BlockGapWidget extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const gap = document.createElement("div");
    gap.className = "cm-vt-block-gap";
    gap.setAttribute("aria-hidden", "true");
    return gap;
  }
  get estimatedHeight(): number {
    return 12;
  }
}

const gapDecoration = Decoration.widget({ widget: new BlockGapWidget(), block: true, side: -1 });

const KINDS: readonly LineKind[] = ["blank", "heading", "list", "blockquote", "fence", "paragraph", "frontmatter"];
const FENCES: readonly (string | null)[] = [null, "```", "~~~"];

/** A line's info in one byte, so the per-line table of a long note is copied as plain memory. */
const encode = (info: LineInfo) => KINDS.indexOf(info.kind) | (FENCES.indexOf(info.fence) << 3);
const decode = (code: number): LineInfo => ({ kind: KINDS[code & 7], fence: FENCES[code >> 3] });

interface BlockLines {
  /** The encoded info of line n at index n - 1. */
  lines: Uint8Array;
  /** Number of lines the front matter takes, 0 when there is none. */
  frontMatterLines: number;
  gaps: DecorationSet;
}

function frontMatterLineCount(doc: Text): number {
  const range = findFrontMatter(doc);
  return range ? doc.lineAt(range.to === doc.length ? range.to : range.to - 1).number : 0;
}

function scanAll(doc: Text): BlockLines {
  const frontMatterLines = frontMatterLineCount(doc);
  const lines = new Uint8Array(doc.lines);
  const gaps = [];
  let previous: LineInfo | null = null;
  let n = 0;
  let pos = 0;
  for (const iter = doc.iterLines(); !iter.next().done; ) {
    const text = iter.value;
    const info = n < frontMatterLines ? FRONT_MATTER_LINE : classifyLine(text, previous);
    if (gapBetween(previous, info)) gaps.push(gapDecoration.range(pos));
    lines[n++] = encode(info);
    previous = info.kind === "frontmatter" ? null : info;
    pos += text.length + 1;
  }
  return { lines, frontMatterLines, gaps: Decoration.set(gaps) };
}

/**
 * Rescans from the first changed line until a line's kind and open fence agree with the old scan at the
 * same text again; everything after that is the old result shifted. Typing costs a few lines, not the note.
 */
function rescan(old: BlockLines, changes: ChangeSet, oldDoc: Text, doc: Text): BlockLines {
  const frontMatterLines = frontMatterLineCount(doc);
  if (frontMatterLines !== old.frontMatterLines) return scanAll(doc);
  let fromB = Infinity, toB = -1, toA = -1;
  changes.iterChangedRanges((fa, ta, fb, tb) => {
    fromB = Math.min(fromB, fb);
    toB = Math.max(toB, tb);
    toA = Math.max(toA, ta);
  });
  if (toB < 0) return old;
  const start = Math.max(doc.lineAt(fromB).number, frontMatterLines + 1);
  const endB = doc.lineAt(toB).number;
  const delta = endB - oldDoc.lineAt(toA).number;

  const lines = new Uint8Array(doc.lines);
  lines.set(old.lines.subarray(0, start - 1));
  const gaps = [];
  let previous: LineInfo | null = start - 1 > frontMatterLines ? decode(old.lines[start - 2]) : null;
  let n = start;
  for (; n <= doc.lines; n++) {
    const line = doc.line(n);
    const info = classifyLine(line.text, previous);
    if (gapBetween(previous, info)) gaps.push(gapDecoration.range(line.from));
    const code = encode(info);
    lines[n - 1] = code;
    previous = info;
    if (n > endB && n - 1 - delta < old.lines.length && old.lines[n - 1 - delta] === code) break;
  }
  const last = Math.min(n, doc.lines);
  lines.set(old.lines.subarray(last - delta), last);
  const filterFrom = doc.line(start).from;
  const filterTo = doc.line(last).from;
  return {
    lines,
    frontMatterLines,
    gaps: old.gaps.map(changes).update({
      filterFrom,
      filterTo,
      filter: (from) => from < filterFrom || from > filterTo,
      add: gaps,
    }),
  };
}

export const blockLinesField = StateField.define<BlockLines>({
  create: (state: EditorState) => scanAll(state.doc),
  update(value, tr) {
    return tr.docChanged ? rescan(value, tr.changes, tr.startState.doc, tr.state.doc) : value;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.gaps),
});

/** Whether line n (1-based) belongs to fenced code. */
export function isFenceLine(state: EditorState, n: number): boolean {
  const code = state.field(blockLinesField).lines[n - 1];
  return code !== undefined && KINDS[code & 7] === "fence";
}
