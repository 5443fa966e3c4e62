// Line numbers on or off; without them the text keeps the page's side padding.
import { Prec, type Extension } from "@codemirror/state";
import { EditorView, highlightActiveLineGutter, lineNumbers } from "@codemirror/view";

export function lineNumberExtensions(on: boolean): Extension {
  if (on) {
    return [lineNumbers(), highlightActiveLineGutter(), Prec.high(EditorView.theme({ ".cm-content": { paddingLeft: "1.25em" } }))];
  }
  return Prec.high(EditorView.theme({ ".cm-content": { paddingLeft: "var(--prose-side-pad)" } }));
}
