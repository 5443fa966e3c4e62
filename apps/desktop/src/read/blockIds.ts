// Block ids: a paragraph ending in " ^id" becomes an addressable element with that id.
const BLOCK_ID_PARAGRAPH = /<p>((?:(?!<\/p>)[\s\S])*?)\s+\^([A-Za-z0-9_-]+)\s*<\/p>/g;

export function rewriteBlockIds(html: string): string {
  return html.replace(BLOCK_ID_PARAGRAPH, (_whole, text: string, id: string) => `<p id="^${id}" class="vt-block">${text}</p>`);
}
