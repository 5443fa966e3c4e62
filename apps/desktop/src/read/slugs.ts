// Heading slugs and the element a "#name" link or a heading index points at.

/** Trimmed, lower-cased, only letters, digits, white space, "-" and "_" kept; spaces become single dashes. */
export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-");
}

const HEADINGS = "h1, h2, h3, h4, h5, h6";

/** The first heading whose slug or trimmed text matches the name, else the element with that id. */
export function findAnchorTarget(root: ParentNode, name: string): Element | null {
  const wanted = headingSlug(name);
  for (const heading of root.querySelectorAll(HEADINGS)) {
    const text = (heading.textContent ?? "").trim();
    if (headingSlug(text) === wanted || text === name) return heading;
  }
  for (const element of root.querySelectorAll("[id]")) if (element.id === name) return element;
  return null;
}

/** The heading at a 0-based index among all headings in document order. */
export function headingAt(root: ParentNode, index: number): Element | null {
  if (!Number.isInteger(index) || index < 0) return null;
  return root.querySelectorAll(HEADINGS)[index] ?? null;
}

/** The decoded name after "#"; the raw text when its escapes are malformed. */
export function anchorName(href: string): string {
  const raw = href.slice(1);
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

export function scrollToBlockStart(element: Element | null): void {
  element?.scrollIntoView({ behavior: "smooth", block: "start" });
}
