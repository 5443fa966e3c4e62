// The one sanitiser for rendered pages and embedded bodies: notes come from shared vaults, so
// raw HTML in them must not redirect, frame, restyle or script the page.
import DOMPurify, { type Config } from "dompurify";

// DOMPurify's default URI rule plus the asset scheme that local images are served under.
const ALLOWED_URI = /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix|asset):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i;

const CONFIG: Config = {
  FORBID_TAGS: ["script", "iframe", "object", "embed", "form", "meta", "base", "link", "style"],
  // KaTeX's MathML keeps its TeX source in these; DOMPurify's MathML set leaves them out.
  ADD_TAGS: ["semantics", "annotation"],
  ADD_ATTR: ["target", "loading", "encoding"],
  ALLOWED_URI_REGEXP: ALLOWED_URI,
};

/** Rendered HTML made safe, as nodes ready to be put into the page. */
export function sanitizeToFragment(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, { ...CONFIG, RETURN_DOM_FRAGMENT: true });
}

/** Rendered HTML made safe, as text (for documents written out, such as the exports). */
export function sanitizeToHtml(html: string): string {
  return DOMPurify.sanitize(html, CONFIG) as string;
}
