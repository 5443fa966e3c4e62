import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { headingLevelChanges } from "./headingLevel";

function apply(text: string, ranges: Array<[number, number]>, level: number): string {
  const state = EditorState.create({
    doc: text,
    selection: EditorSelection.create(ranges.map(([a, b]) => EditorSelection.range(a, b))),
    extensions: EditorState.allowMultipleSelections.of(true),
  });
  return state.update({ changes: headingLevelChanges(state, level) }).state.doc.toString();
}

describe("heading level", () => {
  it.each([
    ["#### a\nplain\n", [[0, 13]], 2, "## a\n## plain\n## "],
    ["## a\nplain", [[0, 10]], 0, "a\nplain"],
    ["#\t  a", [[0, 0]], 1, "# a"],
    ["####### seven", [[0, 0]], 3, "### ####### seven"],
    ["#tag", [[0, 0]], 0, "#tag"],
    ["one\ntwo\nthree", [[0, 0], [8, 8]], 1, "# one\ntwo\n# three"],
    ["one\ntwo", [[0, 5], [4, 6]], 6, "###### one\n###### two"],
  ] as const)("%j with %j to level %i", (text, ranges, level, expected) => {
    expect(apply(text, ranges as Array<[number, number]>, level)).toBe(expected);
  });
});
