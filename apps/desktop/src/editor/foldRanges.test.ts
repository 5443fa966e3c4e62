import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { foldRangeAt } from "./foldRanges";

function folded(text: string, n: number): string | null {
  const doc = Text.of(text.split("\n"));
  const range = foldRangeAt(doc, n);
  return range && doc.sliceString(range.from, range.to);
}

describe("fold ranges", () => {
  it.each<[string, number, string | null]>([
    ["# A\ntext\n## B\nmore\n\n# C\nend", 1, "\ntext\n## B\nmore"],
    ["# A\ntext\n## B\nmore\n\n# C\nend", 3, "\nmore"],
    ["# A\n# B\ntext", 1, null],
    ["# A\n\n\n", 1, null],
    ["# A\n\n\n# B", 1, null],
    ["- a\n  - b\n\n  c\nd", 1, "\n  - b\n\n  c"],
    ["- a\n- b", 1, null],
    ["1. a\n   x\n\n", 1, "\n   x"],
    ["para\nmore", 1, null],
  ])("%j line %i", (text, n, expected) => {
    expect(folded(text, n)).toBe(expected);
  });

  it("probing tells whether a line folds without walking its section", () => {
    const doc = Text.of(["# A", "x", "y", "z"]);
    expect(foldRangeAt(doc, 1, true)).not.toBeNull();
    expect(foldRangeAt(Text.of(["# A", "", "# B"]), 1, true)).toBeNull();
  });
});
