// Scrolling a document position to the vertical centre, smoothly when its line is already drawn.
import { EditorView } from "@codemirror/view";

/** Moves the selection (when given) and brings `pos` to the centre; a failure to scroll is ignored. */
export function revealCentred(view: EditorView, pos: number, selection?: { anchor: number; head?: number }): void {
  const drawn = pos >= view.viewport.from && pos <= view.viewport.to;
  view.dispatch({
    selection,
    effects: drawn ? [] : [EditorView.scrollIntoView(pos, { y: "center" })],
  });
  if (!drawn) return;
  try {
    const { node } = view.domAtPos(pos);
    const el = node instanceof Element ? node : node.parentElement;
    el?.scrollIntoView({ block: "center", behavior: "smooth" });
  } catch {
    // Scrolling is a courtesy; the selection is already in place.
  }
}
