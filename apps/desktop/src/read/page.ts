// Assembly of a rendered note: properties block, then the Markdown of the body with block ids.
import type { Marked } from "marked";
import { rewriteBlockIds } from "./blockIds";
import { frontMatterEntries, frontMatterText, stripFrontMatter } from "./frontMatter";
import { renderProperties } from "./properties";

function markdownHtml(marked: Marked, body: string): string {
  return rewriteBlockIds(marked.parse(stripFrontMatter(body), { async: false }) as string);
}

/**
 * The HTML of a body without its front matter and without a properties block, as embedded
 * notes and exports show it; empty when marked throws.
 */
export function renderBody(marked: Marked, body: string): string {
  try {
    return markdownHtml(marked, body);
  } catch {
    return "";
  }
}

/** The read view's page: the properties block above the rendered body; empty when marked throws. */
export function renderPage(marked: Marked, body: string): string {
  try {
    return renderProperties(frontMatterEntries(frontMatterText(body))) + markdownHtml(marked, body);
  } catch {
    return "";
  }
}
