// The live preview: Markdown markers hidden and constructs drawn on the visible lines, off the cursor line.
import type { ChangeSet, EditorState, Line, Range } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { isFenceLine } from "./blockGaps";
import { calloutAt, type CalloutLine } from "./callouts";
import type { EditorContext } from "./context";
import { findFrontMatter } from "./frontMatter";
import { ImageEmbedWidget } from "./imageEmbed";
import { chipMouseDown, LinkChipWidget } from "./linkChip";
import { describeLine, type PreviewPiece } from "./previewLine";
import { HiddenMarker, MathWidget, TaskBoxWidget } from "./previewWidgets";

const hidden = Decoration.replace({ widget: new HiddenMarker() });

function toDecoration(piece: PreviewPiece, ctx: EditorContext): Range<Decoration> {
  switch (piece.kind) {
    case "line":
      return Decoration.line({ class: piece.cls }).range(piece.from);
    case "hide":
      return hidden.range(piece.from, piece.to);
    case "mark":
      return Decoration.mark({ class: piece.cls }).range(piece.from, piece.to);
    case "math":
      return Decoration.replace({ widget: new MathWidget(piece.tex, piece.display) }).range(piece.from, piece.to);
    case "chip":
      return Decoration.replace({ widget: new LinkChipWidget(piece.target, piece.display, piece.embed) }).range(
        piece.from,
        piece.to,
      );
    case "image":
      return Decoration.replace({
        widget: new ImageEmbedWidget(piece.target, piece.display, piece.from, piece.to, piece.markdown, (t) =>
          ctx.resolveImageUrl(t),
        ),
      }).range(piece.from, piece.to);
    case "task":
      return Decoration.replace({ widget: new TaskBoxWidget(piece.state) }).range(piece.from, piece.to);
  }
}

type Ranges = readonly { from: number; to: number }[];

/** The preview as drawn for one state and its visible ranges. */
export interface Preview {
  decorations: DecorationSet;
  /** The visible ranges the decorations were built for. */
  ranges: Ranges;
  /** End of the front matter, -1 when there is none. */
  frontMatterEnd: number;
}

/** Draws the lines `wanted` accepts, in the visible ranges, as the whole preview draws them. */
function drawLines(state: EditorState, ranges: Ranges, frontMatterEnd: number, ctx: EditorContext, wanted: (line: Line) => boolean) {
  const activeLine = state.doc.lineAt(state.selection.main.head).number;
  const callouts = new Map<number, CalloutLine | null>();
  const out: Range<Decoration>[] = [];
  for (const { from, to } of ranges) {
    for (let pos = from; pos <= to; ) {
      const line = state.doc.lineAt(pos);
      pos = line.to + 1;
      if (line.from < frontMatterEnd || !wanted(line)) continue;
      if (isFenceLine(state, line.number)) continue;
      const pieces = describeLine(line.text, line.from, {
        active: line.number === activeLine,
        callout: calloutAt(state.doc, line.number, callouts),
      });
      for (const piece of pieces) out.push(toDecoration(piece, ctx));
    }
  }
  return out;
}

export function buildPreview(state: EditorState, ranges: Ranges, ctx: EditorContext): Preview {
  const frontMatterEnd = findFrontMatter(state.doc)?.to ?? -1;
  return { decorations: Decoration.set(drawLines(state, ranges, frontMatterEnd, ctx, () => true), true), ranges, frontMatterEnd };
}

/** Most lines changed at once that are redrawn one by one; a larger change redraws everything. */
const MAX_REDRAWN_LINES = 200;
/** Lines whose change can alter how other lines are drawn: quotes (callouts) and fence markers. */
const REACHES_OTHER_LINES = /^>|```|~~~/;

const sameRanges = (a: Ranges, b: Ranges) =>
  a.length === b.length && a.every((r, i) => r.from === b[i].from && r.to === b[i].to);

/**
 * The preview after `changes` (or a selection move) took `before` to `state`: the old decorations are mapped
 * and only the changed lines, the lines the cursor left and entered, and lines holding image embeds that
 * moved are drawn again. Anything that can reach other lines (quotes, fences, front matter, large changes,
 * other visible ranges) draws everything, so the result is always what a full drawing gives.
 */
export function updatePreview(old: Preview, before: EditorState, state: EditorState, changes: ChangeSet, ranges: Ranges, ctx: EditorContext): Preview {
  const mappedRanges = old.ranges.map((r) => ({ from: changes.mapPos(r.from, -1), to: changes.mapPos(r.to, 1) }));
  const frontMatterEnd = findFrontMatter(state.doc)?.to ?? -1;
  const full = () => buildPreview(state, ranges, ctx);
  if (!sameRanges(mappedRanges, ranges)) return full();
  if (frontMatterEnd !== (old.frontMatterEnd < 0 ? -1 : changes.mapPos(old.frontMatterEnd, 1))) return full();

  const { doc } = state;
  const dirty = new Set<number>();
  let tooMuch = false;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    if (tooMuch) return;
    const first = doc.lineAt(fromB).number, last = doc.lineAt(toB).number;
    const firstA = before.doc.lineAt(fromA).number, lastA = before.doc.lineAt(toA).number;
    if (last - first > MAX_REDRAWN_LINES || lastA - firstA > MAX_REDRAWN_LINES) {
      tooMuch = true;
      return;
    }
    for (let n = firstA; n <= lastA && !tooMuch; n++) if (REACHES_OTHER_LINES.test(before.doc.line(n).text)) tooMuch = true;
    for (let n = first; n <= last && !tooMuch; n++) {
      if (REACHES_OTHER_LINES.test(doc.line(n).text)) tooMuch = true;
      dirty.add(n);
    }
  });
  if (tooMuch) return full();
  dirty.add(doc.lineAt(changes.mapPos(before.selection.main.head)).number);
  dirty.add(doc.lineAt(state.selection.main.head).number);

  const decorations = old.decorations.map(changes);
  if (!changes.empty) {
    // An image widget holds its own range: one that moved is drawn again with the new one.
    for (const { from, to } of ranges) {
      decorations.between(from, to, (a, b, value) => {
        const widget = value.spec.widget;
        if (widget instanceof ImageEmbedWidget && (widget.from !== a || widget.to !== b)) dirty.add(doc.lineAt(a).number);
      });
    }
  }
  const lines = [...dirty].sort((a, b) => a - b).map((n) => doc.line(n));
  const isDirty = (from: number) => lines.some((line) => from >= line.from && from <= line.to);
  return {
    decorations: decorations.update({
      filterFrom: lines[0].from,
      filterTo: lines[lines.length - 1].to,
      filter: (from) => !isDirty(from),
      add: drawLines(state, ranges, frontMatterEnd, ctx, (line) => dirty.has(line.number)),
      sort: true,
    }),
    ranges,
    frontMatterEnd,
  };
}

export function livePreviewPlugin(ctx: EditorContext) {
  return ViewPlugin.fromClass(
    class {
      preview: Preview;
      constructor(view: EditorView) {
        this.preview = buildPreview(view.state, view.visibleRanges, ctx);
      }
      get decorations(): DecorationSet {
        return this.preview.decorations;
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged || update.selectionSet) {
          this.preview = updatePreview(this.preview, update.startState, update.state, update.changes, update.view.visibleRanges, ctx);
        }
      }
    },
    {
      decorations: (plugin) => plugin.decorations,
      eventHandlers: { mousedown: (event) => chipMouseDown(event) },
    },
  );
}
