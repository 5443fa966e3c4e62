// Front matter of a note: finding the block, stripping it and reading its entries.
const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n(?:---|\.\.\.)(?:\r?\n|$)/;

export interface FrontMatterEntry {
  key: string;
  values: string[];
}

/** The body without its front-matter block; unchanged when it has none. */
export function stripFrontMatter(body: string): string {
  const match = FRONT_MATTER.exec(body);
  return match ? body.slice(match[0].length) : body;
}

/** The inner text of the front-matter block, or null when the body has none. */
export function frontMatterText(body: string): string | null {
  const match = FRONT_MATTER.exec(body);
  return match ? match[1] : null;
}

/** Removes one leading and one trailing quote character (single or double). */
function unquote(value: string): string {
  let text = value;
  if (/^["']/.test(text)) text = text.slice(1);
  if (/["']$/.test(text)) text = text.slice(0, -1);
  return text;
}

const LIST_ITEM = /^\s+-\s*(.*)$/;
const KEY_LINE = /^([A-Za-z0-9_\-]+)\s*:\s*(.*)$/;

/** Entries of the front-matter text in block order; a loose reading, not a YAML parser. */
export function frontMatterEntries(text: string | null): FrontMatterEntry[] {
  if (text === null) return [];
  const entries: FrontMatterEntry[] = [];
  let open: FrontMatterEntry | null = null;
  for (const line of text.split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed === "" || trimmed.startsWith("#")) continue;
    const item = LIST_ITEM.exec(line);
    if (item && open) {
      open.values.push(unquote(item[1].trim()));
      continue;
    }
    const keyed = KEY_LINE.exec(line);
    if (!keyed) continue;
    const raw = keyed[2].trim();
    let values: string[];
    if (raw === "") values = [];
    else if (raw.startsWith("[") && raw.endsWith("]"))
      values = raw
        .slice(1, -1)
        .split(",")
        .map((part) => unquote(part.trim()))
        .filter((part) => part !== "");
    else values = [unquote(raw)];
    open = { key: keyed[1], values };
    entries.push(open);
  }
  return entries;
}
