// Block ids: a paragraph ending in " ^id" becomes an addressable element with that id.
const BLOCK_ID = /^[A-Za-z0-9_-]+$/;
const OPEN = "<p>";
const CLOSE = "</p>";

// The paragraph's text without its " ^id" ending, or null when it has none. Looks only at the
// text after the last caret: a scan over the whole paragraph for the ending made long notes slow.
function splitBlockId(content: string): { text: string; id: string } | null {
  const caret = content.lastIndexOf("^");
  if (caret < 1) return null;
  const id = content.slice(caret + 1).trimEnd();
  const before = content.slice(0, caret);
  const text = before.trimEnd();
  if (text.length === before.length || !BLOCK_ID.test(id)) return null;
  return { text, id };
}

export function rewriteBlockIds(html: string): string {
  const out: string[] = [];
  let copied = 0;
  for (let open = html.indexOf(OPEN); open >= 0; open = html.indexOf(OPEN, open + OPEN.length)) {
    const close = html.indexOf(CLOSE, open + OPEN.length);
    if (close < 0) break;
    const found = splitBlockId(html.slice(open + OPEN.length, close));
    if (!found) continue;
    out.push(html.slice(copied, open), `<p id="^${found.id}" class="vt-block">${found.text}</p>`);
    copied = close + CLOSE.length;
    open = copied - OPEN.length;
  }
  out.push(html.slice(copied));
  return out.join("");
}
