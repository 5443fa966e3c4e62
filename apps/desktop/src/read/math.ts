// Mathematics rendered by KaTeX, with the escaped source shown when KaTeX gives up.
import katex from "katex";
import { escapeHtml } from "./escape";
import { keepAsIs, type HoldGenerated } from "./generatedParts";

/** KaTeX's markup of `tex`; may throw. */
export type Typeset = (tex: string, displayMode: boolean) => string;

export const typesetMath: Typeset = (tex, displayMode) => katex.renderToString(tex, { displayMode, throwOnError: false });

export function renderMathBlock(tex: string, hold: HoldGenerated = keepAsIs, typeset: Typeset = typesetMath): string {
  try {
    return `<div class="vt-math-block">${hold(typeset(tex, true))}</div>`;
  } catch {
    return `<div class="vt-math-block vt-math-error">${escapeHtml(tex)}</div>`;
  }
}

export function renderMathInline(tex: string, hold: HoldGenerated = keepAsIs, typeset: Typeset = typesetMath): string {
  try {
    return hold(typeset(tex, false));
  } catch {
    return `<span class="vt-math-error">${escapeHtml(tex)}</span>`;
  }
}
