// The program's look of the editor and its highlight style for Markdown and code blocks.
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";

const accentTint = (percent: number) => `color-mix(in oklab, var(--color-accent) ${percent}%, transparent)`;

export const editorTheme = EditorView.theme({
  "&": {
    height: "auto",
    fontSize: "var(--text-base)",
    background: "var(--color-surface)",
    color: "var(--color-text-primary)",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": {
    fontFamily: "var(--font-sans)",
    lineHeight: "var(--leading-body)",
    overflow: "visible",
    background: "var(--color-surface)",
  },
  ".cm-content": { padding: "0 var(--prose-side-pad) 24px 0" },
  ".cm-line": { padding: "0" },
  ".cm-gutters": {
    background: "transparent",
    border: "none",
    color: "var(--color-text-tertiary)",
    width: "var(--prose-side-pad)",
  },
  ".cm-lineNumbers .cm-gutterElement": {
    fontSize: "11px",
    minWidth: "3em",
    textAlign: "right",
    paddingRight: "5px",
  },
  ".cm-activeLine, .cm-activeLineGutter": { background: "transparent" },
  ".cm-searchMatch": { background: accentTint(22), borderRadius: "2px" },
  ".cm-searchMatch-selected": { background: accentTint(40) },
  ".cm-selectionMatch": { background: accentTint(14) },
});

export const highlightStyle = syntaxHighlighting(
  HighlightStyle.define([
    { tag: [t.heading1, t.heading2, t.heading3, t.heading4, t.heading5, t.heading6, t.strong], fontWeight: "bold" },
    { tag: t.link, color: "var(--color-accent-text)", textDecoration: "underline" },
    { tag: t.url, color: "var(--color-accent-text)" },
    { tag: t.emphasis, fontStyle: "italic" },
    { tag: t.strikethrough, textDecoration: "line-through" },
    { tag: t.monospace, fontFamily: "var(--font-mono)" },
    { tag: t.meta, color: "var(--code-comment)" },
    { tag: [t.comment, t.lineComment, t.blockComment, t.docComment], color: "var(--code-comment)", fontStyle: "italic" },
    { tag: [t.keyword, t.controlKeyword, t.modifier, t.operatorKeyword], color: "var(--code-keyword)" },
    { tag: [t.string, t.special(t.string), t.regexp], color: "var(--code-string)" },
    { tag: [t.escape, t.operator], color: "var(--code-operator)" },
    { tag: [t.number, t.bool, t.atom, t.null], color: "var(--code-number)" },
    {
      tag: [
        t.function(t.variableName),
        t.function(t.propertyName),
        t.definition(t.function(t.variableName)),
        t.typeName,
        t.className,
        t.namespace,
        t.attributeName,
      ],
      color: "var(--code-function)",
    },
    { tag: [t.tagName, t.propertyName], color: "var(--code-tag)" },
    { tag: t.punctuation, color: "var(--code-fg)" },
  ]),
  { fallback: true },
);
