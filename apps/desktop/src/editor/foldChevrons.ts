// Folding of heading sections and list items, with a chevron before every line that can fold.
import { codeFolding, foldedRanges, foldEffect, unfoldEffect } from "@codemirror/language";
import type { EditorState, Range } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate, WidgetType } from "@codemirror/view";
import { foldRangeAt } from "./foldRanges";

const CHEVRON =
  '<svg viewBox="0 0 24 24" width="12" height="12" fill="none" stroke="currentColor" stroke-width="2.5" ' +
  'stroke-linecap="round" stroke-linejoin="round"><polyline points="9 6 15 12 9 18"/></svg>';

function foldedAt(state: EditorState, from: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  foldedRanges(state).between(from, from, (a, b) => {
    if (a === from) {
      found = { from: a, to: b };
      return false;
    }
  });
  return found;
}

/**
 * The chevron finds its line when clicked rather than keeping a position, so typing above it does not
 * make it unequal to its redrawn self and its element is kept.
 */
class FoldChevron extends WidgetType {
  constructor(
    readonly folded: boolean,
    readonly list: boolean,
  ) {
    super();
  }

  eq(other: FoldChevron): boolean {
    return other.folded === this.folded && other.list === this.list;
  }

  toDOM(view: EditorView): HTMLElement {
    const el = document.createElement("span");
    el.className = "cm-vt-fold-chevron";
    if (this.list) el.classList.add("cm-vt-fold-chevron-list");
    if (this.folded) el.classList.add("cm-vt-fold-collapsed");
    el.setAttribute("aria-hidden", "true");
    el.innerHTML = CHEVRON;
    el.addEventListener("mousedown", (e) => e.stopPropagation(), true);
    el.addEventListener("click", (e) => {
      e.preventDefault();
      const line = view.state.doc.lineAt(view.posAtDOM(el));
      const folded = foldedAt(view.state, line.to);
      if (folded) {
        view.dispatch({ effects: unfoldEffect.of(folded) });
        return;
      }
      const range = foldRangeAt(view.state.doc, line.number);
      if (range) view.dispatch({ effects: foldEffect.of({ from: range.from, to: range.to }) });
    });
    return el;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

function chevrons(view: EditorView): DecorationSet {
  const { state } = view;
  const ranges: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = state.doc.lineAt(pos);
      pos = line.to + 1;
      const range = foldRangeAt(state.doc, line.number, true);
      if (!range) continue;
      const widget = new FoldChevron(foldedAt(state, range.from) !== null, range.list);
      ranges.push(Decoration.widget({ widget, side: -1 }).range(line.from));
    }
  }
  return Decoration.set(ranges);
}

const chevronPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = chevrons(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged || update.transactions.some((tr) => tr.effects.length > 0)) {
        this.decorations = chevrons(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

export const folding = [codeFolding(), chevronPlugin];
