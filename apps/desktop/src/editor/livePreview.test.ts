// The live preview redrawn line by line after edits and cursor moves gives exactly a full drawing.
import { type ChangeSpec, EditorState } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { blockLinesField } from "./blockGaps";
import type { EditorContext } from "./context";
import { buildPreview, type Preview, updatePreview } from "./livePreview";

const context = { resolveImageUrl: () => null } as unknown as EditorContext;

/** Every decoration as text: its range and what it draws. */
function shown(set: DecorationSet, length: number): string[] {
  const out: string[] = [];
  set.between(0, length, (from, to, value) => {
    const { widget, class: cls } = value.spec;
    const fields = widget ? Object.entries(widget).filter(([, v]) => typeof v !== "function") : [];
    out.push(`${from}-${to} ${cls ?? ""}${widget ? `${widget.constructor.name}${JSON.stringify(fields)}` : ""}`);
  });
  return out;
}

const NOTE = [
  "---", "title: **x**", "---", "# Heading", "", "Some **bold** and *it* with `code` and $x^2$ here.",
  "- [ ] task", "- [x] done", "> [!note] Title", "> body with [[Link]]", "plain after",
  "```", "# not a heading", "```", "![[photo.png|200]] and ![alt](img.png)", "## Second", "==mark== ~~gone~~ #tag %%c%%",
  ...Array.from({ length: 20 }, (_, i) => `line ${i} with **b${i}** and [[Note ${i}]]`),
].join("\n");

/** Applies one edit or cursor move and checks the redrawn preview against a full drawing of the same ranges. */
function step(state: EditorState, preview: Preview, spec: { changes?: ChangeSpec; anchor?: number }) {
  const tr = state.update({
    changes: spec.changes,
    selection: spec.anchor === undefined ? undefined : { anchor: spec.anchor },
  });
  const ranges = preview.ranges.map((r) => ({ from: tr.changes.mapPos(r.from, -1), to: tr.changes.mapPos(r.to, 1) }));
  const next = updatePreview(preview, state, tr.state, tr.changes, ranges, context);
  expect(shown(next.decorations, tr.state.doc.length)).toEqual(
    shown(buildPreview(tr.state, ranges, context).decorations, tr.state.doc.length),
  );
  return { state: tr.state, preview: next };
}

function start(text: string, anchor = 0) {
  const state = EditorState.create({ doc: text, selection: { anchor }, extensions: blockLinesField });
  const ranges = [{ from: state.doc.line(2).from, to: state.doc.line(state.doc.lines - 2).to }];
  return { state, preview: buildPreview(state, ranges, context) };
}

describe("live preview after edits", () => {
  it("matches a full drawing after each of a table of edits", () => {
    const at = (text: string, offset = 0) => NOTE.indexOf(text) + offset;
    const cases: Array<[string, (s: EditorState) => { changes?: ChangeSpec; anchor?: number }]> = [
      ["type in a paragraph", () => ({ changes: { from: at("Some") + 4, insert: "x" }, anchor: at("Some") + 5 })],
      ["move to the heading", () => ({ anchor: at("# Heading") + 3 })],
      ["type in the heading", (s) => ({ changes: { from: s.selection.main.head, insert: "y" }, anchor: s.selection.main.head + 1 })],
      ["break a line", () => ({ changes: { from: at("plain after") + 5, insert: "\n" } })],
      ["open a fence", () => ({ changes: { from: at("plain after"), insert: "```\n" } })],
      ["type in a callout", () => ({ changes: { from: at("> body") + 6, insert: "q" } })],
      ["retitle the callout", () => ({ changes: { from: at("[!note]") + 2, to: at("[!note]") + 6, insert: "tip" } })],
      ["join a quote line", () => ({ changes: { from: at("> body") - 1, to: at("> body") } })],
      ["type before the images", () => ({ changes: { from: at("![[photo") , insert: "zz " } })],
      ["edit the front matter", () => ({ changes: { from: at("title: **x**") + 9, insert: "yz" } })],
      ["unclose the front matter", () => ({ changes: { from: at("---\n# Heading"), insert: "x" } })],
      ["delete across lines", () => ({ changes: { from: at("- [ ] task") + 2, to: at("plain after") + 3 } })],
      ["make a task done", () => ({ changes: { from: at("- [ ] task") + 3, to: at("- [ ] task") + 4, insert: "x" } })],
      ["cursor into a bold line", () => ({ anchor: at("line 3 with") + 12 })],
    ];
    for (const [, make] of cases) {
      // Every case on a fresh copy, and each after the previous ones too.
      const fresh = start(NOTE, at("line 0"));
      step(fresh.state, fresh.preview, make(fresh.state));
    }
    let { state, preview } = start(NOTE, at("line 0"));
    for (const [, make] of cases) ({ state, preview } = step(state, preview, make(state)));
  });

  it("matches a full drawing through a long run of random edits", () => {
    let seed = 7;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) % n);
    const pieces = ["a", " ", "*", "**", "`", "#", "# ", "\n", ">", "[[", "]]", "![[x.png]]", "$", "=", "~", "- [ ] ", "```", "%%"];
    let { state, preview } = start(NOTE, NOTE.length >> 1);
    for (let i = 0; i < 400; i++) {
      const length = state.doc.length;
      const from = random(length + 1);
      const kind = random(4);
      const spec =
        kind === 0 ? { anchor: random(length + 1) }
        : kind === 1 ? { changes: { from, to: Math.min(length, from + random(4)) } }
        : { changes: { from, insert: pieces[random(pieces.length)] }, anchor: from };
      ({ state, preview } = step(state, preview, spec));
    }
  });
});
