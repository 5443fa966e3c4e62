// The masked token, the threshold field's parsing and display, and which note a listed template opens.
import { describe, expect, it } from "vitest";
import { displayedToken, findTemplateNote, formatThreshold, parseThreshold } from "./display";

describe("token display", () => {
  const token = "abcd" + "x".repeat(56) + "wxyz";
  it("masks a 64-character token to 32 characters, shows it whole on demand, '…' without one", () => {
    expect(displayedToken(token, false)).toBe(`abcd${"•".repeat(24)}wxyz`);
    expect(displayedToken(token, false)).toHaveLength(32);
    expect(displayedToken(token, true)).toBe(token);
    expect(displayedToken("", true)).toBe("…");
    expect(displayedToken(null, false)).toBe("…");
  });
});

describe("threshold field", () => {
  it.each([
    ["1.5", 1.5],
    [" -0.2 ", -0.2],
    ["0.35", 0.35],
    ["abc", null],
    ["", null],
    ["Infinity", null],
    ["1e400", null],
  ])("%j parses to %j", (text, expected) => {
    expect(parseThreshold(text)).toBe(expected);
  });
  it("shows two decimals", () => {
    expect(formatThreshold(1)).toBe("1.00");
    expect(formatThreshold(0.35)).toBe("0.35");
  });
});

describe("template a listed name opens", () => {
  const notes = [
    { id: "1", path: "Tpl/Daily.md", title: "Daily" },
    { id: "2", path: "Tpl/T.MD", title: "T" },
    { id: "3", path: "Tpl/Both.Md", title: "Both" },
    { id: "4", path: "Tpl/Both.md", title: "Both" },
    { id: "5", path: "Other/Daily.md", title: "Daily" },
  ];
  it.each([
    ["Daily", "1"],
    ["T", "2"],
    ["Both", "4"],
    ["Missing", null],
    ["Dai", null],
  ])("%s opens %j", (name, id) => {
    expect(findTemplateNote("Tpl", name, notes)?.id ?? null).toBe(id);
  });
});
