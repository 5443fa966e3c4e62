// The read-mode renderer's public surface, used by the read view and the exports.
export { createMarkdownRenderer, type MarkdownOptions } from "./markdown";
export { renderBody, renderExportBody, renderPage } from "./page";
export { sanitizeToFragment, sanitizeToHtml } from "./sanitize";
export { createSafeRenderer, type SafeRenderer } from "./safeRenderer";
export { frontMatterEntries, frontMatterText, stripFrontMatter, type FrontMatterEntry } from "./frontMatter";
export { escapeHtml } from "./escape";
export { isImageTarget, type ImageUrlResolver } from "./embeds";
export { canonicalCalloutType } from "./callouts";
export { documentIsDark, drawDiagrams, MERMAID_ERROR_TEXT, type MermaidApi, type MermaidLoader } from "./diagrams";
