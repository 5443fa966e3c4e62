// The word comparison: which text ends up in inserted, removed and common spans.
import { describe, expect, it } from "vitest";
import { diffPartClass, wordDiff } from "./wordDiff";

const marked = (version: string, current: string) =>
  wordDiff(version, current).map((part) => `${part.kind === "ins" ? "+" : part.kind === "del" ? "-" : "="}${part.text}`);

describe("word diff from a version to the current text", () => {
  it.each([
    ["one changed word", "a b c", "a x c", ["=a ", "-b", "+x", "= c"]],
    ["identical texts: one common part", "same words here", "same words here", ["=same words here"]],
    ["white space alone is no change", "a  b\n", "a b\n", ["=a b\n"]],
    ["punctuation is a token of its own", "Hello, world", "Hello; world", ["=Hello", "-,", "+;", "= world"]],
    ["an empty version: all current text inserted", "", "new text", ["+new text"]],
    ["an emptied current text: all removed", "old text", "", ["-old text"]],
    ["words added on a new line", "first\nline", "first\nline two", ["=first\nline ", "+two"]],
  ])("%s", (_, version, current, expected) => {
    expect(marked(version, current)).toEqual(expected);
  });

  it("joined in order, the common and inserted parts give the current text back", () => {
    const version = "The quick brown fox jumps over the lazy dog.";
    const current = "The slow brown cat jumps over the dog!";
    const parts = wordDiff(version, current);
    expect(parts.filter((p) => p.kind !== "del").map((p) => p.text).join("")).toBe(current);
    expect(parts.filter((p) => p.kind !== "ins").map((p) => p.text).join("")).toBe(version);
  });

  it("inserted and removed parts carry their classes; common parts none", () => {
    expect([diffPartClass("ins"), diffPartClass("del"), diffPartClass("same")]).toEqual(["vt-diff-ins", "vt-diff-del", undefined]);
  });
});
