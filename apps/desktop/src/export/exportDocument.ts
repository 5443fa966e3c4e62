// The exported document's parts: escaped title, the note rendered for export, the HTML page and
// the PDF's page content. Pure text work, so it is tested without a window.
import type { ImageUrlResolver } from "../read/embeds";
import { createMarkdownRenderer } from "../read/markdown";
import { renderExportBody } from "../read/page";
import { sanitizeToHtml } from "../read/sanitize";
import { EXPORT_STYLE } from "./exportStyle";

const TITLE_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;" };

/** The title as element text; quotes stay as they are, the title is never an attribute. */
export function escapeTitle(title: string): string {
  return title.replace(/[&<>]/g, (ch) => TITLE_ESCAPES[ch]);
}

/**
 * The note's body as safe HTML: a renderer of its own, no front matter. The file is opened
 * outside the window's security policy, so whatever the note's raw HTML carries that could run
 * or navigate there is removed.
 */
export function exportMarkdown(body: string, imageUrl?: ImageUrlResolver): string {
  return sanitizeToHtml(renderExportBody(createMarkdownRenderer({ imageUrl }), body));
}

const PAGE_STYLE = [
  ":root { color-scheme: light; }",
  "body { margin: 0; background: #fff; }",
  ".export-prose { max-width: 720px; margin: 0 auto; padding: 48px 32px 80px; }",
].join("\n");

/** The self-contained HTML page; `contentHtml` is already safe. */
export function exportHtmlDocument(title: string, contentHtml: string, katexStyle: string): string {
  const escaped = escapeTitle(title);
  return [
    "<!doctype html>",
    '<html lang="ja">',
    "<head>",
    '<meta charset="utf-8" />',
    '<meta name="viewport" content="width=device-width, initial-scale=1" />',
    `<title>${escaped}</title>`,
    `<style>${katexStyle}</style>`,
    "<style>",
    PAGE_STYLE,
    EXPORT_STYLE,
    "</style>",
    "</head>",
    "<body>",
    '<main class="export-prose">',
    `<h1>${escaped}</h1>`,
    contentHtml,
    "</main>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

/** What the PDF's off-screen page holds: both style sheets, the heading and the content. */
export function exportPdfPageContent(title: string, contentHtml: string, katexStyle: string): string {
  return `<style>${katexStyle}</style><style>${EXPORT_STYLE}</style><h1>${escapeTitle(title)}</h1>${contentHtml}`;
}

/** The file name the save dialog proposes. */
export function exportFileName(title: string, extension: "html" | "pdf"): string {
  return `${title === "" ? "note" : title}.${extension}`;
}
