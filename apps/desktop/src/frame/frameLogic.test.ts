// The frame's pure parts: folder tree counts and order, show-more, outline headings, tab labels.
import { describe, expect, it } from "vitest";
import { buildFolderTree, limitEntries, showMoreLabel, sortTagsByCount, type FolderNode } from "./folderTree";
import { extractOutline } from "./outline";
import { tabLabel } from "./tabLabel";
import { dropsAfter } from "./tabDrag";

const shape = (node: FolderNode): unknown[] =>
  node.children.map((c) => (c.children.length ? [c.path, c.count, shape(c)] : [c.path, c.count]));

describe("folder tree", () => {
  it.each([
    [
      "counts include sub-folders; root notes count nowhere",
      ["a", "a/b", "c"],
      ["a/x.md", "a/b/y.md", "z.md"],
      [["a", 2, [["a/b", 1]]], ["c", 0]],
    ],
    ["digits compare as numbers on equal counts", ["item 10", "item 9"], [], [["item 9", 0], ["item 10", 0]]],
    ["case and accents are ignored, count first", ["beta", "Émile", "alpha"], ["beta/n.md"], [["beta", 1], ["alpha", 0], ["Émile", 0]]],
    ["a note in an unlisted folder adds nothing", ["a"], ["x/y.md"], [["a", 0]]],
    ["counting stops where the listed folders end", ["a"], ["a/q/r.md"], [["a", 1]]],
    ["empty segments are dropped", ["/a//b/"], ["a/b/n.md"], [["a", 1, [["a/b", 1]]]]],
  ])("%s", (_, folders, notes, expected) => {
    expect(shape(buildFolderTree(folders, notes))).toEqual(expected);
  });

  it("twelve entries show ten and '+2'; all when expanded", () => {
    const twelve = Array.from({ length: 12 }, (_, i) => i);
    expect(limitEntries(twelve, false)).toEqual({ shown: twelve.slice(0, 10), hidden: 2 });
    expect(limitEntries(twelve, true)).toEqual({ shown: twelve, hidden: 0 });
    expect(limitEntries(twelve.slice(0, 10), false).hidden).toBe(0);
    const texts = { showMore: "Show more", showLess: "Show less" };
    expect(showMoreLabel(false, 2, texts)).toBe("Show more (+2)");
    expect(showMoreLabel(true, 0, texts)).toBe("Show less");
  });

  it("tags by count, ties in the given order", () => {
    const tags = [{ tag: "b", count: 1 }, { tag: "a", count: 3 }, { tag: "c", count: 1 }];
    expect(sortTagsByCount(tags).map((t) => t.tag)).toEqual(["a", "b", "c"]);
  });
});

describe("outline", () => {
  it("skips ``` fences and seven-hash lines, numbers lines from 1", () => {
    const body = "# A\n```\n# B\n```\n####### x\n## C";
    expect(extractOutline(body)).toEqual([
      { level: 1, text: "A", line: 1 },
      { level: 2, text: "C", line: 6 },
    ]);
  });

  it.each([
    ["no space after the hashes", "#tag", []],
    ["a tab counts as space; text is trimmed", "###\t Deep  ", [{ level: 3, text: "Deep", line: 1 }]],
    ["~~~ fences are not fences", "~~~\n# In\n~~~", [{ level: 1, text: "In", line: 2 }]],
    ["front matter is plain text", "---\ntitle: x\n---\n# T", [{ level: 1, text: "T", line: 4 }]],
    ["an unclosed fence hides the rest", "# A\n```js\n# B", [{ level: 1, text: "A", line: 1 }]],
    ["indented hashes are not headings", "  # A", []],
    ["CRLF lines", "# A\r\n## B\r\n", [{ level: 1, text: "A", line: 1 }, { level: 2, text: "B", line: 2 }]],
  ])("%s", (_, body, expected) => {
    expect(extractOutline(body)).toEqual(expected);
  });
});

describe("tab labels", () => {
  const slugs = [
    { id: "1", path: "Projects/Plan.md", title: "The plan" },
    { id: "2", path: "Projects/untitled.markdown", title: "" },
    { id: "3", path: "Notes.MD", title: "" },
    { id: "4", path: "t.md", title: "<b>x</b> $&" },
  ];
  it.each([
    ["the title", "1", { kind: "note", text: "The plan" }],
    ["no title: the file name without .markdown", "2", { kind: "note", text: "untitled" }],
    ["the extension in any case", "3", { kind: "note", text: "Notes" }],
    ["markup and $& as typed", "4", { kind: "note", text: "<b>x</b> $&" }],
    ["an id not among the slugs", "9", { kind: "note", text: "…" }],
    ["an empty tab", null, { kind: "empty" }],
  ])("%s", (_, id, expected) => {
    expect(tabLabel(id, slugs)).toEqual(expected);
  });

  it("a tab dragged right of a tab's middle goes after it", () => {
    expect(dropsAfter(185, { left: 100, width: 168 })).toBe(true);
    expect(dropsAfter(184, { left: 100, width: 168 })).toBe(false);
  });
});
