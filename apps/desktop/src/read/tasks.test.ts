// Task positions read from the note's text, and toggling by index.
import { describe, expect, test } from "vitest";
import { taskPositions, toggleTask } from "./tasks";

/** The lines holding a recorded task, each checked to point at the mark inside its brackets. */
function taskLines(body: string): string[] {
  return taskPositions(body).map((at) => {
    expect(body[at - 1]).toBe("[");
    expect(body[at + 1]).toBe("]");
    const start = body.lastIndexOf("\n", at) + 1;
    const end = body.indexOf("\n", at);
    return body.slice(start, end < 0 ? body.length : end).replace(/\r$/, "");
  });
}

describe("task positions", () => {
  test.each([
    ["plain items of each marker", "- [ ] a\n* [x] b\n+ [X] c\n1. [ ] d\n2) [ ] e", ["- [ ] a", "* [x] b", "+ [X] c", "1. [ ] d", "2) [ ] e"]],
    ["backtick fence", "```\n- [ ] fake\n```\n- [ ] a\n- [ ] b", ["- [ ] a", "- [ ] b"]],
    ["tilde fence not closed by backticks", "~~~\n- [ ] fake\n```\n- [ ] still code\n~~~\n- [ ] real", ["- [ ] real"]],
    ["longer fence closes with a shorter one", "````md\n- [ ] fake\n```\n- [ ] real", ["- [ ] real"]],
    ["indented fence", "  ```\n  - [ ] fake\n  ```\n- [ ] real", ["- [ ] real"]],
    ["quoted items", "> - [ ] q1\n> > - [x] q2\n>- [ ] q3", ["> - [ ] q1", "> > - [x] q2", ">- [ ] q3"]],
    ["nested items under an open list", "- [ ] top\n    - [ ] deep\n\t- [ ] tab", ["- [ ] top", "    - [ ] deep", "\t- [ ] tab"]],
    ["indented code, no list open", "    - [ ] code\n- [ ] real", ["- [ ] real"]],
    ["a paragraph closes the list", "- [ ] a\ntext\n    - [ ] code", ["- [ ] a"]],
    ["not tasks", "- [] a\n- [ ]no space\n- [y] state\n-[ ] no gap\n- [ ]", []],
    ["front matter skipped", "---\ntitle: x\nlist:\n- [ ] in yaml\n---\n- [ ] body", ["- [ ] body"]],
    ["crlf lines", "- [ ] a\r\n```\r\n- [ ] fake\r\n```\r\n- [x] b\r\n", ["- [ ] a", "- [x] b"]],
    // The body side counts a task inside an HTML comment; the page shows no box for it, which is
    // what the view's count comparison catches.
    ["task inside a comment", "<!--\n- [ ] c\n-->\n- [ ] a", ["- [ ] c", "- [ ] a"]],
  ])("%s", (_name, body, expected) => {
    expect(taskLines(body)).toEqual(expected);
  });
});

describe("toggle task", () => {
  const body = "```\n- [ ] fake\n```\n- [ ] a\n- [x] b\n- [X] c\n- [ ] d";
  test("ticks and unticks only the indexed task", () => {
    expect(toggleTask(body, 0)).toBe(body.replace("- [ ] a", "- [x] a"));
    expect(toggleTask(body, 1)).toBe(body.replace("- [x] b", "- [ ] b"));
    expect(toggleTask(body, 2)).toBe(body.replace("- [X] c", "- [ ] c"));
  });
  test.each([-1, 4, 1.5, Number.NaN])("index %s leaves the body as it is", (index) => {
    expect(toggleTask(body, index)).toBe(body);
  });
});
