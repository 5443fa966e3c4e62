// A chevron folds the section of its own line, also after the text above it has changed.
import { foldedRanges } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { expect, it } from "vitest";
import { folding } from "./foldChevrons";

it("a chevron kept while typing above it folds its own section", () => {
  const parent = document.createElement("div");
  document.body.append(parent);
  const view = new EditorView({ doc: "# A\nx\n# B\ny\nz", extensions: folding, parent });
  const chevronOf = (heading: string) =>
    [...parent.querySelectorAll<HTMLElement>(".cm-vt-fold-chevron")].find((c) => c.parentElement?.textContent?.includes(heading))!;
  const before = chevronOf("# B");
  view.dispatch({ changes: { from: 0, insert: "intro\n\n" } });
  const chevron = chevronOf("# B");
  expect(chevron).toBe(before);
  chevron.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  const folded: Array<[number, number]> = [];
  foldedRanges(view.state).between(0, view.state.doc.length, (from, to) => {
    folded.push([from, to]);
  });
  const text = view.state.doc.toString();
  expect(folded).toEqual([[text.indexOf("# B") + 3, text.length]]);
  chevronOf("# B").dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  expect(foldedRanges(view.state).size).toBe(0);
  view.destroy();
  parent.remove();
});
