// What the live preview draws on one line, as plain records in drawing order, apart from any DOM.
import type { CalloutLine } from "./callouts";
import { EMBED, isImageTarget, MARKDOWN_IMAGE, WIKILINK } from "./linkPatterns";

export type PreviewPiece =
  | { kind: "line"; from: number; cls: string }
  | { kind: "hide"; from: number; to: number }
  | { kind: "mark"; from: number; to: number; cls: string }
  | { kind: "math"; from: number; to: number; tex: string; display: boolean }
  | { kind: "chip"; from: number; to: number; target: string; display: string; embed: boolean }
  | { kind: "image"; from: number; to: number; target: string; display: string; markdown: boolean }
  | { kind: "task"; from: number; to: number; state: string };

export interface LineSituation {
  /** The line holds the head of the main selection: its markers stay visible. */
  active: boolean;
  callout: CalloutLine | null;
}

const BLANK = /^\s*$/;
const HEADING = /^(#{1,6})(\s+)/;
const TASK = /^(\s*)([-*+])\s+\[([^\]])\]\s/;
const INLINE_CODE = /`[^`\n]+`/g;
const DISPLAY_MATH = /\$\$([^$\n]+?)\$\$/g;
const INLINE_MATH = /(?<!\$)\$(?!\$)(?!\s)([^$\n]+?)(?<!\s)\$(?!\$)/g;
const COMMENT = /%%[^\n]*?%%/g;
const TAG = /(?<![\p{L}\p{N}_\-\/.])#([\p{L}\p{N}_][\p{L}\p{N}_\-\/.]*)/gu;

/** Delimited constructs: the pattern, how many characters each delimiter has, and the class of the inside. */
const DELIMITED: ReadonlyArray<[RegExp, number, string]> = [
  [/\*\*([^*\n]+)\*\*/g, 2, "cm-vt-bold"],
  [/(?<![\\*])\*([^\s*][^*\n]*?[^\s*]|[^\s*])\*(?!\*)/g, 1, "cm-vt-italic"],
  [/~~([^~\n]+)~~/g, 2, "cm-vt-strike"],
  [/==([^=\n]+)==/g, 2, "cm-vt-highlight"],
];

function* matches(pattern: RegExp, text: string): Generator<RegExpExecArray> {
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) yield m;
}

/** The line with every inline code span overwritten by NUL characters, so nothing inside is matched. */
export function maskInlineCode(text: string): string {
  return text.replace(INLINE_CODE, (span) => "\0".repeat(span.length));
}

const RANK: Record<PreviewPiece["kind"], number> = {
  line: 0, hide: 1, math: 1, chip: 1, image: 1, task: 1, mark: 2,
};

/** The pieces of a line outside front matter and fenced code, sorted by start and then by side. */
export function describeLine(text: string, from: number, at: LineSituation): PreviewPiece[] {
  const out: PreviewPiece[] = [];
  const { active } = at;
  if (BLANK.test(text)) out.push({ kind: "line", from, cls: "cm-vt-blank-collapse" });
  if (at.callout) {
    const part = at.callout.title ? "cm-vt-callout-title" : "cm-vt-callout-body";
    out.push({ kind: "line", from, cls: `cm-vt-callout-line ${part} cm-vt-callout-${at.callout.type}` });
  }
  const heading = HEADING.exec(text);
  if (heading) {
    out.push({ kind: "line", from, cls: `cm-vt-h${heading[1].length}` });
    if (!active) out.push({ kind: "hide", from, to: from + heading[0].length });
  }
  const task = TASK.exec(text);
  if (task) {
    const box = task[0].lastIndexOf("[");
    const state = task[3];
    out.push({ kind: "task", from: from + box, to: from + box + 3, state });
    if (!active && (state === "x" || state === "X")) out.push({ kind: "line", from, cls: "cm-vt-task-done" });
    if (!active && state === "-") out.push({ kind: "line", from, cls: "cm-vt-task-cancelled" });
  }

  const masked = maskInlineCode(text);
  for (const m of matches(EMBED, masked)) {
    const target = m[1].trim();
    if (!isImageTarget(target)) continue;
    out.push({
      kind: "image", from: from + m.index, to: from + m.index + m[0].length,
      target, display: m[2]?.trim() || target, markdown: false,
    });
  }
  for (const m of matches(MARKDOWN_IMAGE, masked)) {
    const target = m[2].trim();
    if (!isImageTarget(target)) continue;
    out.push({
      kind: "image", from: from + m.index, to: from + m.index + m[0].length,
      target, display: m[1].trim(), markdown: true,
    });
  }

  if (!active) {
    for (const m of matches(INLINE_CODE, text)) {
      const start = from + m.index;
      const end = start + m[0].length;
      out.push({ kind: "hide", from: start, to: start + 1 });
      out.push({ kind: "mark", from: start + 1, to: end - 1, cls: "cm-vt-code" });
      out.push({ kind: "hide", from: end - 1, to: end });
    }
    for (const [pattern, display] of [[DISPLAY_MATH, true], [INLINE_MATH, false]] as const) {
      for (const m of matches(pattern, masked)) {
        if (m[1].trim() === "") continue;
        out.push({ kind: "math", from: from + m.index, to: from + m.index + m[0].length, tex: m[1], display });
      }
    }
    for (const m of matches(EMBED, masked)) {
      const target = m[1].trim();
      if (isImageTarget(target)) continue;
      out.push({
        kind: "chip", from: from + m.index, to: from + m.index + m[0].length,
        target, display: m[2]?.trim() || target, embed: true,
      });
    }
    for (const m of matches(WIKILINK, masked)) {
      const target = m[1].trim();
      out.push({
        kind: "chip", from: from + m.index, to: from + m.index + m[0].length,
        target, display: m[2]?.trim() || target, embed: false,
      });
    }
    for (const [pattern, size, cls] of DELIMITED) {
      for (const m of matches(pattern, masked)) {
        const start = from + m.index;
        const end = start + m[0].length;
        out.push({ kind: "hide", from: start, to: start + size });
        out.push({ kind: "mark", from: start + size, to: end - size, cls });
        out.push({ kind: "hide", from: end - size, to: end });
      }
    }
    for (const m of matches(COMMENT, masked)) {
      out.push({ kind: "mark", from: from + m.index, to: from + m.index + m[0].length, cls: "cm-vt-comment" });
    }
    for (const m of matches(TAG, masked)) {
      out.push({ kind: "mark", from: from + m.index, to: from + m.index + m[0].length, cls: "cm-vt-tag" });
    }
  }
  // A stable sort keeps the construct order among pieces that start at the same place on the same side.
  return out.sort((a, b) => a.from - b.from || RANK[a.kind] - RANK[b.kind]);
}
