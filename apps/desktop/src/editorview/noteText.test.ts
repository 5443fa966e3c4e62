// The title field's name rules, the breadcrumb and the text statistics.
import { describe, expect, it } from "vitest";
import { breadcrumbOf, decideTitleCommit, fileNameOf, withoutForbiddenCharacters } from "./noteName";
import { textStats } from "./textStats";

describe("title field names", () => {
  it.each([
    ["a/b/Plan.md", "Plan"],
    ["Notes.markdown", "Notes"],
    ["x.MD.md", "x"],
    ["Deep.Markdown.MD", "Deep"],
    ["a/b/", "b"],
    ["v1.2.md", "v1.2"],
  ])("%s shows %s", (path, name) => expect(fileNameOf(path)).toBe(name));

  it.each([
    ["Plan 2", "a/b/Plan.md", { kind: "rename", name: "Plan 2", path: "a/b/Plan 2.md" }],
    ["Plan 2.md", "a/b/Plan.md", { kind: "rename", name: "Plan 2.md", path: "a/b/Plan 2.md" }],
    ["  Other  ", "Notes.markdown", { kind: "rename", name: "Other", path: "Other.md" }],
    ["Notes", "Notes.markdown", { kind: "unchanged" }],
    ["   ", "a/b/Plan.md", { kind: "restore" }],
    ["x/y", "a/b/Plan.md", { kind: "invalid" }],
    ['a"b', "Plan.md", { kind: "invalid" }],
    ["tab\there", "Plan.md", { kind: "invalid" }],
    [".x", "Plan.md", { kind: "invalid" }],
    [".md", "Plan.md", { kind: "invalid" }],
    ["x.markdown.md", "Plan.md", { kind: "rename", name: "x.markdown.md", path: "x.md" }],
  ])("committing %j on %s", (value, path, expected) => {
    expect(decideTitleCommit(value, fileNameOf(path), path)).toEqual(expected);
  });

  it("pasted forbidden characters are dropped", () => {
    expect(withoutForbiddenCharacters("a:b")).toBe("ab");
    expect(withoutForbiddenCharacters('<a>|b?c*"d\\e/f\u0001')).toBe("abcdef");
  });

  it("the breadcrumb names each folder's filter path and ends with the file name", () => {
    expect(breadcrumbOf("a/b/Plan.md")).toEqual({
      folders: [
        { name: "a", path: "a" },
        { name: "b", path: "a/b" },
      ],
      file: "Plan.md",
    });
    expect(breadcrumbOf("Top.md")).toEqual({ folders: [], file: "Top.md" });
  });
});

describe("text statistics", () => {
  it.each([
    ["---\ntitle: x\n---\nHello world", { words: 2, chars: 11, lines: 1 }],
    ["---\r\ntitle: x\r\n...\r\nA\r\nB", { words: 2, chars: 4, lines: 2 }],
    ["don't stop-now", { words: 2, chars: 14, lines: 1 }],
    ["it’s 42", { words: 2, chars: 7, lines: 1 }],
    ["日本語のテキスト", { words: 8, chars: 8, lines: 1 }],
    ["한국어", { words: 0, chars: 3, lines: 1 }],
    ["😀 ok", { words: 1, chars: 4, lines: 1 }],
    ["", { words: 0, chars: 0, lines: 0 }],
    ["a\n\nb\n", { words: 2, chars: 5, lines: 4 }],
    ["text\n---\nnot: front\n---\n", { words: 3, chars: 24, lines: 5 }],
  ])("%j", (text, expected) => expect(textStats(text)).toEqual(expected));
});

// The counts as regular expressions state them: the counting pass must agree on any text.
function statsByPatterns(text: string) {
  const rest = text.replace(/^---\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)\r?\n?/, "");
  const cjk = rest.match(/[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff\uff66-\uff9f]/gu)?.length ?? 0;
  const latin = rest.match(/[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*/g)?.length ?? 0;
  return { words: cjk + latin, chars: [...rest].length, lines: rest === "" ? 0 : rest.split(/\r?\n/).length };
}

describe("text statistics against the patterns", () => {
  const pieces = ["a", "Z9", "'", "\u2019", "-", "--", " ", "\n", "\r\n", "日", "ｶ", "😀", "\ud800", "\udc00", "é", "---\n", "...\n", "x:y"];
  it("agree on generated texts", () => {
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let round = 0; round < 2000; round++) {
      let text = "";
      const size = Math.floor(next() * 14);
      for (let i = 0; i < size; i++) text += pieces[Math.floor(next() * pieces.length)];
      expect(textStats(text), JSON.stringify(text)).toEqual(statsByPatterns(text));
    }
  });
});

