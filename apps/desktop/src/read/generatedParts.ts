// Markup the renderer generates itself (KaTeX's math, Prism's coloured code) held out of the
// sanitiser's walk and put back after it. Both escape everything a note gives them, and walking
// their many small nodes was most of the time spent showing a long note.
import { sanitizeToFragment } from "./sanitize";

/** Takes generated markup and returns what stands in the page for it. */
export type HoldGenerated = (html: string) => string;

export const keepAsIs: HoldGenerated = (html) => html;

const PART = "data-vt-part";

export class GeneratedParts {
  private held: string[] = [];
  // Fresh for every page, so markup written in a note cannot pass for a held part.
  private token = "";

  readonly hold: HoldGenerated = (html) => {
    if (!this.token) return html;
    this.held.push(html);
    return `<span ${PART}="${this.token}:${this.held.length - 1}"></span>`;
  };

  /** The sanitised nodes of what `render` returns, with the generated parts back in place. */
  safeFragment(render: () => string): DocumentFragment {
    this.token = crypto.randomUUID();
    this.held = [];
    try {
      const html = render();
      const fragment = sanitizeToFragment(html);
      if (this.held.length === 0 || this.putBack(fragment)) return fragment;
      // The note's own markup swallowed a stand-in (text of a textarea, say): sanitise it all.
      return sanitizeToFragment(this.expand(html));
    } finally {
      this.token = "";
      this.held = [];
    }
  }

  private expand(html: string): string {
    const standIn = new RegExp(`<span ${PART}="${this.token}:(\\d+)"></span>`, "g");
    return html.replace(standIn, (_whole, index: string) => this.held[Number(index)]);
  }

  /** False, changing nothing, unless every part has exactly one stand-in left in the fragment. */
  private putBack(fragment: DocumentFragment): boolean {
    const prefix = `${this.token}:`;
    const standIns = [...fragment.querySelectorAll(`span[${PART}^="${prefix}"]`)];
    if (standIns.length !== this.held.length) return false;
    const indexes = standIns.map((standIn) => Number(standIn.getAttribute(PART)!.slice(prefix.length)));
    if (new Set(indexes).size !== this.held.length || indexes.some((index) => !(index in this.held))) return false;
    // One parse for all parts; each in its own template so none can spill into the next.
    const parsed = document.createElement("template");
    parsed.innerHTML = this.held.map((html) => `<template>${html}</template>`).join("");
    const parts = [...parsed.content.children] as HTMLTemplateElement[];
    if (parts.length !== this.held.length) return false;
    standIns.forEach((standIn, at) => standIn.replaceWith(parts[indexes[at]].content));
    return true;
  }
}
