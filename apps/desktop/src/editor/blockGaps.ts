// Vertical space where one kind of Markdown block follows another, kept up to date line range by line range.
import { type ChangeSet, EditorState, StateField, type Text } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, WidgetType } from "@codemirror/view";
import { findFrontMatter } from "./frontMatter";
import { classifyLine, FRONT_MATTER_LINE, gapBetween, type LineInfo } from "./lineKinds";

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

interface BlockLines {
  /** Info of line n at index n - 1. */
  lines: LineInfo[];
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
  const lines: LineInfo[] = [];
  const gaps = [];
  let previous: LineInfo | null = null;
  let n = 0;
  let pos = 0;
  for (const iter = doc.iterLines(); !iter.next().done; ) {
    const text = iter.value;
    n++;
    const info = n <= frontMatterLines ? FRONT_MATTER_LINE : classifyLine(text, previous);
    if (gapBetween(previous, info)) gaps.push(gapDecoration.range(pos));
    lines.push(info);
    previous = info.kind === "frontmatter" ? null : info;
    pos += text.length + 1;
  }
  return { lines, frontMatterLines, gaps: Decoration.set(gaps) };
}

const same = (a: LineInfo | undefined, b: LineInfo) => a !== undefined && a.kind === b.kind && a.fence === b.fence;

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

  const fresh: LineInfo[] = [];
  const gaps = [];
  let previous: LineInfo | null = start - 1 > frontMatterLines ? old.lines[start - 2] : null;
  let n = start;
  for (; n <= doc.lines; n++) {
    const line = doc.line(n);
    const info = classifyLine(line.text, previous);
    if (gapBetween(previous, info)) gaps.push(gapDecoration.range(line.from));
    fresh.push(info);
    previous = info;
    if (n > endB && same(old.lines[n - 1 - delta], info)) break;
  }
  const last = Math.min(n, doc.lines);
  const lines = old.lines.slice(0, start - 1).concat(fresh, old.lines.slice(last - delta));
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
  return state.field(blockLinesField).lines[n - 1]?.kind === "fence";
}
