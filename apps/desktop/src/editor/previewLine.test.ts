import { describe, expect, it } from "vitest";
import { describeLine, type PreviewPiece } from "./previewLine";

/** A compact form of the pieces: kind, the covered text and what distinguishes it. */
function show(text: string, active = false, callout: { type: string; title: boolean } | null = null): string[] {
  return describeLine(text, 0, { active, callout }).map((p: PreviewPiece) => {
    switch (p.kind) {
      case "line": return `line ${p.cls}`;
      case "hide": return `hide ${JSON.stringify(text.slice(p.from, p.to))}`;
      case "mark": return `mark ${p.cls} ${JSON.stringify(text.slice(p.from, p.to))}`;
      case "math": return `math ${p.display ? "block" : "inline"} ${p.tex}`;
      case "chip": return `chip${p.embed ? " embed" : ""} ${p.target} ${JSON.stringify(p.display)}`;
      case "image": return `image${p.markdown ? " md" : ""} ${p.target} ${JSON.stringify(p.display)}`;
      case "task": return `task ${JSON.stringify(p.state)}`;
    }
  });
}

describe("live preview of a line", () => {
  it.each<[string, string[]]>([
    ["# Title", ["line cm-vt-h1", 'hide "# "']],
    ["###   deep", ["line cm-vt-h3", 'hide "###   "']],
    ["#tag here", ['mark cm-vt-tag "#tag"']],
    ["a#b #c/d-e.f", ['mark cm-vt-tag "#c/d-e.f"']],
    ["   ", ["line cm-vt-blank-collapse"]],
    ["**b** *i* ~~s~~ ==h==", [
      'hide "**"', 'mark cm-vt-bold "b"', 'hide "**"', 'hide "*"', 'mark cm-vt-italic "i"', 'hide "*"',
      'hide "~~"', 'mark cm-vt-strike "s"', 'hide "~~"', 'hide "=="', 'mark cm-vt-highlight "h"', 'hide "=="',
    ]],
    ["**** ~~~~ ==== _u_", []],
    ["`a $x$ [[n]] **b** #t` after", ['hide "`"', 'mark cm-vt-code "a $x$ [[n]] **b** #t"', 'hide "`"']],
    ["$x$ and $$y$$", ["math inline x", "math block y"]],
    ["$ x$ $x $ $$ $$ $5 and $6", []],
    ["[[Note|Alias]] [[Note#Part]] [[Note^abc]]", ['chip Note "Alias"', 'chip Note "Note"']],
    ["![[Other note]] ![[photo.PNG|300]]", ['chip embed Other note "Other note"', 'image photo.PNG "300"']],
    ["![a](./img/x.png) ![b](doc.pdf)", ['image md ./img/x.png "a"']],
    ["%% hidden **b** %%", ['mark cm-vt-comment "%% hidden **b** %%"', 'hide "**"', 'mark cm-vt-bold "b"', 'hide "**"']],
    ["- [x] done", ["line cm-vt-task-done", 'task "x"']],
    ["  * [/] doing", ['task "/"']],
    ["+ [-] dropped", ["line cm-vt-task-cancelled", 'task "-"']],
    ["- [x]done", []],
  ])("%j", (text, expected) => {
    expect(show(text)).toEqual(expected);
  });

  it("keeps line classes, task boxes and images on the cursor line and hides nothing there", () => {
    expect(show("## [x] **b** ![[p.png]] [[n]]", true)).toEqual(["line cm-vt-h2", 'image p.png "p.png"']);
    expect(show("- [x] done **b**", true)).toEqual(['task "x"']);
    expect(show("> body", true, { type: "note", title: false })).toEqual([
      "line cm-vt-callout-line cm-vt-callout-body cm-vt-callout-note",
    ]);
  });

  it("puts line classes first and orders pieces by position", () => {
    expect(show("> [!tip] **T**", false, { type: "tip", title: true })).toEqual([
      "line cm-vt-callout-line cm-vt-callout-title cm-vt-callout-tip",
      'hide "**"', 'mark cm-vt-bold "T"', 'hide "**"',
    ]);
  });

  it("shows markup of a note's text as plain pieces, never as elements", () => {
    expect(show("<img src=x onerror=alert(1)>")).toEqual([]);
  });
});
