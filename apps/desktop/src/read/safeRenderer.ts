// Notes rendered straight into safe nodes, as the read view shows pages and embedded bodies.
import { GeneratedParts } from "./generatedParts";
import { createMarkdownRenderer, type MarkdownOptions } from "./markdown";
import { renderBody, renderPage } from "./page";

export interface SafeRenderer {
  /** The read view's page: properties block and body. */
  page(body: string): DocumentFragment;
  /** An embedded note's body, without properties. */
  embedded(body: string): DocumentFragment;
}

export function createSafeRenderer(options: Omit<MarkdownOptions, "holdGenerated"> = {}): SafeRenderer {
  const parts = new GeneratedParts();
  const marked = createMarkdownRenderer({ ...options, holdGenerated: parts.hold });
  return {
    page: (body) => parts.safeFragment(() => renderPage(marked, body)),
    embedded: (body) => parts.safeFragment(() => renderBody(marked, body)),
  };
}
