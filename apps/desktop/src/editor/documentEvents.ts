// The bridge through which other components drive the editor with custom DOM events.
import type { EditorView } from "@codemirror/view";
import { searchCount, selectMatch, setQuery } from "./find";
import { WIKILINK_CLICK } from "./linkChip";
import { revealCentred } from "./scrollTo";

export const SEEK_LINE = "vantorel:seek-line";
export const FOCUS_EDITOR = "vantorel:focus-editor";
export const INSERT_TEXT = "vantorel:insert-text";
export const SEARCH_SET = "vantorel:search-set";
export const SEARCH_NEXT = "vantorel:search-next";
export const SEARCH_PREV = "vantorel:search-prev";
export const SEARCH_CLOSE = "vantorel:search-close";
export const SEARCH_COUNT = "vantorel:search-count";

const detailOf = (event: Event) => ((event as CustomEvent).detail ?? {}) as Record<string, unknown>;

function sendCount(view: EditorView): void {
  document.dispatchEvent(new CustomEvent(SEARCH_COUNT, { detail: searchCount(view.state) }));
}

/** Starts listening; the returned function stops. `view()` is null once the editor is gone. */
export function listenToDocumentEvents(
  container: HTMLElement,
  view: () => EditorView | null,
  onWikilinkOpen: (target: string) => void,
): () => void {
  const withView = (run: (v: EditorView, event: Event) => void) => (event: Event) => {
    const v = view();
    if (v) run(v, event);
  };

  const onDocument: Array<[string, (event: Event) => void]> = [
    [SEEK_LINE, withView((v, e) => {
      const wanted = Number(detailOf(e).line);
      const n = Math.min(Math.max(Number.isFinite(wanted) ? Math.trunc(wanted) : 1, 1), v.state.doc.lines);
      const at = v.state.doc.line(n).from;
      v.focus();
      revealCentred(v, at, { anchor: at });
    })],
    [FOCUS_EDITOR, withView((v) => {
      v.focus();
      v.dispatch({ selection: { anchor: 0 } });
    })],
    [INSERT_TEXT, withView((v, e) => {
      const { text, cursor } = detailOf(e);
      const insert = typeof text === "string" ? text : "";
      const at = v.state.selection.main.head;
      const offset = typeof cursor === "number" ? cursor : insert.length;
      v.dispatch({
        changes: { from: at, insert },
        selection: { anchor: Math.min(at + offset, v.state.doc.length + insert.length) },
        scrollIntoView: true,
      });
      v.focus();
    })],
    [SEARCH_SET, withView((v, e) => {
      const query = String(detailOf(e).query ?? "");
      setQuery(v, query);
      if (query !== "") selectMatch(v, true);
      sendCount(v);
    })],
    [SEARCH_NEXT, withView((v) => {
      selectMatch(v, true);
      sendCount(v);
    })],
    [SEARCH_PREV, withView((v) => {
      selectMatch(v, false);
      sendCount(v);
    })],
    [SEARCH_CLOSE, withView((v) => setQuery(v, ""))],
  ];
  const onChip = (event: Event) => {
    const target = detailOf(event).target;
    if (typeof target === "string") onWikilinkOpen(target);
  };

  for (const [name, handler] of onDocument) document.addEventListener(name, handler);
  container.addEventListener(WIKILINK_CLICK, onChip);
  return () => {
    for (const [name, handler] of onDocument) document.removeEventListener(name, handler);
    container.removeEventListener(WIKILINK_CLICK, onChip);
  };
}
