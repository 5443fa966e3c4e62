// The live preview: Markdown markers hidden and constructs drawn on the visible lines, off the cursor line.
import type { Range } from "@codemirror/state";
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

function buildDecorations(view: EditorView, ctx: EditorContext): DecorationSet {
  const { state } = view;
  const frontMatter = findFrontMatter(state.doc);
  const activeLine = state.doc.lineAt(state.selection.main.head).number;
  const callouts = new Map<number, CalloutLine | null>();
  const ranges: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = state.doc.lineAt(pos);
      pos = line.to + 1;
      if (frontMatter && line.from < frontMatter.to) continue;
      if (isFenceLine(state, line.number)) continue;
      const pieces = describeLine(line.text, line.from, {
        active: line.number === activeLine,
        callout: calloutAt(state.doc, line.number, callouts),
      });
      for (const piece of pieces) ranges.push(toDecoration(piece, ctx));
    }
  }
  return Decoration.set(ranges, true);
}

export function livePreviewPlugin(ctx: EditorContext) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = buildDecorations(view, ctx);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged || update.selectionSet) {
          this.decorations = buildDecorations(update.view, ctx);
        }
      }
    },
    {
      decorations: (plugin) => plugin.decorations,
      eventHandlers: { mousedown: (event) => chipMouseDown(event) },
    },
  );
}
