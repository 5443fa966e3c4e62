// Callouts: block quotes opening with "[!type]", drawn as titled (and optionally foldable) boxes.
import type { MarkedExtension, Token, Tokens } from "marked";
import { escapeHtml } from "./escape";

export interface Callout {
  type: string;
  title: string;
  foldable: boolean;
  collapsed: boolean;
}

const ICONS: Record<string, string> = {
  note: "\u{1F4DD}",
  info: "\u2139\uFE0F",
  abstract: "\u{1F4D1}",
  tip: "\u{1F4A1}",
  success: "\u2705",
  question: "\u2753",
  warning: "\u26A0\uFE0F",
  failure: "\u274C",
  danger: "\u{1F6D1}",
  bug: "\u{1F41B}",
  example: "\u{1F4CB}",
  quote: "\u{1F4AC}",
  todo: "\u2611\uFE0F",
};

const ALIASES: Record<string, string> = {
  summary: "abstract",
  tldr: "abstract",
  hint: "tip",
  important: "tip",
  check: "success",
  done: "success",
  help: "question",
  faq: "question",
  caution: "warning",
  attention: "warning",
  fail: "failure",
  missing: "failure",
  error: "danger",
  cite: "quote",
};

const MARKER = /^\[!([A-Za-z]+)\](\+|-)?\s*(.*?)(?:\r?\n([\s\S]*))?$/;

/** The canonical callout type of a written one; unknown types are notes. */
export function canonicalCalloutType(written: string): string {
  const lower = written.toLowerCase();
  if (Object.hasOwn(ICONS, lower)) return lower;
  return Object.hasOwn(ALIASES, lower) ? ALIASES[lower] : "note";
}

type CalloutQuote = Tokens.Blockquote & { callout?: Callout };

/** Marks a block quote as a callout and takes the marker line out of its content. */
function detectCallout(quote: CalloutQuote): void {
  const first = quote.tokens[0];
  if (first?.type !== "paragraph") return;
  const paragraph = first as Tokens.Paragraph;
  const lead = paragraph.tokens[0];
  if (lead?.type !== "text") return;
  const match = MARKER.exec((lead as Tokens.Text).text);
  if (!match) return;
  quote.callout = {
    type: canonicalCalloutType(match[1]),
    title: match[3].trim(),
    foldable: match[2] !== undefined,
    collapsed: match[2] === "-",
  };
  const rest = match[4];
  if (rest) {
    // The marker line and more text shared one token: keep the text after the line.
    (lead as Tokens.Text).text = rest;
    (lead as Tokens.Text).raw = rest;
    delete (lead as Tokens.Text).tokens;
    return;
  }
  paragraph.tokens.shift();
  if (paragraph.tokens[0]?.type === "br") paragraph.tokens.shift();
}

function renderCallout(callout: Callout, content: string): string {
  const icon = `<span class="vt-callout-icon" aria-hidden="true">${ICONS[callout.type]}</span>`;
  const titleText = callout.title
    ? escapeHtml(callout.title)
    : callout.type.charAt(0).toUpperCase() + callout.type.slice(1);
  const title = `${icon}<span>${titleText}</span>`;
  const classes = `vt-callout vt-callout-${callout.type}`;
  const body = `<div class="vt-callout-content">${content}</div>`;
  if (!callout.foldable) return `<div class="${classes}"><div class="vt-callout-title">${title}</div>${body}</div>\n`;
  const open = callout.collapsed ? "" : " open";
  return `<details class="${classes} vt-callout-foldable"${open}><summary class="vt-callout-title">${title}</summary>${body}</details>\n`;
}

export const calloutExtension: MarkedExtension = {
  walkTokens(token) {
    if (token.type === "blockquote") detectCallout(token as CalloutQuote);
  },
  renderer: {
    blockquote(token) {
      const callout = (token as CalloutQuote).callout;
      if (!callout) return false;
      const blocks = token.tokens.filter(
        (block: Token) => !(block.type === "paragraph" && (block as Tokens.Paragraph).tokens.length === 0),
      );
      return renderCallout(callout, this.parser.parse(blocks));
    },
  },
};
