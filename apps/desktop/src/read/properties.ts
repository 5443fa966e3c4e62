// The properties block shown above a rendered note, built from its front-matter entries.
import { escapeHtml } from "./escape";
import type { FrontMatterEntry } from "./frontMatter";

function renderValue(value: string): string {
  if (value.startsWith("[[") && value.endsWith("]]")) {
    const target = value.slice(2, -2);
    return `<a class="vt-wikilink" data-target="${escapeHtml(target)}" href="#">${escapeHtml(target)}</a>`;
  }
  if (/^https?:\/\//i.test(value)) {
    const safe = escapeHtml(value);
    return `<a href="${safe}" target="_blank" rel="noreferrer">${safe}</a>`;
  }
  return escapeHtml(value);
}

function renderValues(values: string[]): string {
  if (values.length === 0) return `<span class="vt-prop-empty">\u2014</span>`;
  if (values.length === 1) return renderValue(values[0]);
  const chips = values.map((value) => `<span class="vt-prop-chip">${renderValue(value)}</span>`).join("");
  return `<div class="vt-prop-list">${chips}</div>`;
}

/** The block's HTML, or the empty text when there are no entries. */
export function renderProperties(entries: FrontMatterEntry[]): string {
  if (entries.length === 0) return "";
  const rows = entries
    .map(
      (entry) =>
        `<div class="vt-prop-key">${escapeHtml(entry.key)}</div>` +
        `<div class="vt-prop-value">${renderValues(entry.values)}</div>`,
    )
    .join("");
  return `<div class="vt-properties"><div class="vt-properties-grid">${rows}</div></div>`;
}
