// Assembly of a rendered note: properties block, then the Markdown of the body with block ids.
import type { Marked } from "marked";
import { rewriteBlockIds } from "./blockIds";
import { frontMatterEntries, frontMatterText, stripFrontMatter } from "./frontMatter";
import { renderProperties } from "./properties";

function markdownHtml(marked: Marked, body: string): string {
  return marked.parse(stripFrontMatter(body), { async: false }) as string;
}

/** A page that marked cannot render is shown empty rather than half-built. */
function orEmpty(render: () => string): string {
  try {
    return render();
  } catch {
    return "";
  }
}

/**
 * The HTML of a body without its front matter and without a properties block, as embedded
 * notes and exports show it; empty when marked throws.
 */
export function renderBody(marked: Marked, body: string): string {
  return orEmpty(() => rewriteBlockIds(markdownHtml(marked, body)));
}

/**
 * The HTML of an exported note: the body without front matter, with block-id markers left as
 * written, since an exported file has nothing that links to them; empty when marked throws.
 */
export function renderExportBody(marked: Marked, body: string): string {
  return orEmpty(() => markdownHtml(marked, body));
}

/** The read view's page: the properties block above the rendered body; empty when marked throws. */
export function renderPage(marked: Marked, body: string): string {
  return orEmpty(() => renderProperties(frontMatterEntries(frontMatterText(body))) + rewriteBlockIds(markdownHtml(marked, body)));
}
