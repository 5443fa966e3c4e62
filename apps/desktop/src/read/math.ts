// Mathematics rendered by KaTeX, with the escaped source shown when KaTeX gives up.
import katex from "katex";
import { escapeHtml } from "./escape";
import { keepAsIs, type HoldGenerated } from "./generatedParts";

export function renderMathBlock(tex: string, hold: HoldGenerated = keepAsIs): string {
  try {
    return `<div class="vt-math-block">${hold(katex.renderToString(tex, { displayMode: true, throwOnError: false }))}</div>`;
  } catch {
    return `<div class="vt-math-block vt-math-error">${escapeHtml(tex)}</div>`;
  }
}

export function renderMathInline(tex: string, hold: HoldGenerated = keepAsIs): string {
  try {
    return hold(katex.renderToString(tex, { displayMode: false, throwOnError: false }));
  } catch {
    return `<span class="vt-math-error">${escapeHtml(tex)}</span>`;
  }
}
