// Mathematics rendered by KaTeX, with the escaped source shown when KaTeX gives up.
import katex from "katex";
import { escapeHtml } from "./escape";

export function renderMathBlock(tex: string): string {
  try {
    return `<div class="vt-math-block">${katex.renderToString(tex, { displayMode: true, throwOnError: false })}</div>`;
  } catch {
    return `<div class="vt-math-block vt-math-error">${escapeHtml(tex)}</div>`;
  }
}

export function renderMathInline(tex: string): string {
  try {
    return katex.renderToString(tex, { displayMode: false, throwOnError: false });
  } catch {
    return `<span class="vt-math-error">${escapeHtml(tex)}</span>`;
  }
}
