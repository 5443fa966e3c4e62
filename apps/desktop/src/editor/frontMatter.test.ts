import { EditorSelection, EditorState, Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { findFrontMatter, parseProperties } from "./frontMatter";
import { frontMatterField } from "./frontMatterField";

const doc = (text: string) => Text.of(text.split("\n"));

describe("front-matter range", () => {
  it.each([
    ["---\ntitle: x\n---\nbody", { from: 0, to: 17, raw: "title: x" }],
    ["---\ntitle: x\n...\nbody", { from: 0, to: 17, raw: "title: x" }],
    ["---\na: 1\n---", { from: 0, to: 12, raw: "a: 1" }],
    ["---\n---\nbody", { from: 0, to: 8, raw: "" }],
    ["---\na: 1  \n\n---\n", { from: 0, to: 16, raw: "a: 1" }],
  ])("%j", (text, expected) => {
    expect(findFrontMatter(doc(text))).toEqual(expected);
  });

  it.each(["--- \na: 1\n---", "---\na: 1\nno close", " ---\na: 1\n---", "body\n---\na: 1\n---"])(
    "none for %j",
    (text) => expect(findFrontMatter(doc(text))).toBeNull(),
  );
});

describe("property rows", () => {
  it("reads keys in order, lists, quotes, and skips what is not a top-level key", () => {
    const raw = [
      "title: x",
      `tags: ["a", 'b']`,
      "# a comment",
      "",
      `quoted: "hello"`,
      "half: 'open",
      "aliases:",
      "  - one",
      "  - two",
      "nested key: no",
      "empty: [ , '' ]",
      "title: again",
      "spaced   :   v  ",
    ].join("\n");
    expect(parseProperties(raw)).toEqual([
      ["title", "x"],
      ["tags", "a, b"],
      ["quoted", "hello"],
      ["half", "open"],
      ["aliases", ""],
      ["empty", ""],
      ["title", "again"],
      ["spaced", "v"],
    ]);
  });
});

describe("front-matter field", () => {
  const text = "---\ntitle: x\n---\nbody";
  const shown = (head: number) => {
    const state = EditorState.create({ doc: text, selection: EditorSelection.cursor(head), extensions: frontMatterField });
    return state.field(frontMatterField).size > 0;
  };

  it("shows the table unless the cursor is inside the range", () => {
    expect([0, 5, 16, 17, 20].map(shown)).toEqual([false, false, false, true, true]);
  });

  it("shows the table for a note of only front matter with the cursor at its very end", () => {
    const only = "---\na: 1\n---";
    const state = EditorState.create({ doc: only, selection: EditorSelection.cursor(only.length), extensions: frontMatterField });
    expect(state.field(frontMatterField).size).toBe(1);
  });
});
