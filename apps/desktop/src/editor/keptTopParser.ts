// Markdown parsing that keeps the unchanged top of a long note: after a change the parser starts again
// a little above it, at a top-level block boundary, and the blocks above are taken over as they are.
// The Markdown parser's own reuse walks every top-level block from the start of the note on each change,
// so without this a key press near the end of a long note costs the whole note above it.
import { Language, LanguageSupport } from "@codemirror/language";
import { type Input, Parser, type PartialParse, Tree, type TreeBuffer, type TreeFragment } from "@lezer/common";

/** Below this many characters of reusable top the ordinary parse is cheap enough. */
const MIN_KEPT = 20_000;

/** Top-level blocks that a change further down can still extend (across blank lines). */
const OPEN_ENDED = new Set(["CodeBlock", "ListItem", "BulletList", "OrderedList"]);

interface Kept {
  children: (Tree | TreeBuffer)[];
  positions: number[];
  end: number;
}

/** The top-level pieces of `tree` (groups taken whole where they fit) that end at or before `limit`. */
function keepBefore(tree: Tree, offset: number, limit: number, kept: Kept): void {
  for (let i = 0; i < tree.children.length; i++) {
    const child = tree.children[i];
    const from = offset + tree.positions[i];
    if (from + child.length <= limit) {
      kept.children.push(child);
      kept.positions.push(from);
      kept.end = from + child.length;
      continue;
    }
    if (child instanceof Tree && child.type.isAnonymous && from < limit) keepBefore(child, from, limit, kept);
    return;
  }
}

/** Drops kept pieces from the end until the last kept block is one that nothing below can continue. */
function dropOpenEnd(kept: Kept): void {
  for (;;) {
    const last = kept.children.length - 1;
    if (last < 0) return;
    const piece = kept.children[last];
    const from = kept.positions[last];
    if (piece instanceof Tree && piece.type.isAnonymous) {
      kept.children.pop();
      kept.positions.pop();
      keepBefore(piece, from, from + piece.length - 1, kept);
    } else if (piece instanceof Tree && OPEN_ENDED.has(piece.type.name)) {
      kept.children.pop();
      kept.positions.pop();
    } else {
      kept.end = from + piece.length;
      return;
    }
    kept.end = kept.children.length ? kept.positions[kept.children.length - 1] + kept.children[kept.children.length - 1].length : 0;
  }
}

/** Start of the line before the one holding `pos`, minus one: blocks ending there or above are kept. */
function limitAbove(input: Input, pos: number): number {
  let at = pos;
  for (let lines = 0; at > 0; at--) {
    if (input.read(at - 1, at) === "\n" && ++lines === 2) break;
  }
  return at - 1;
}

class KeptTopParse implements PartialParse {
  constructor(
    private readonly rest: PartialParse,
    private readonly kept: Kept,
  ) {}
  get parsedPos(): number {
    return this.rest.parsedPos;
  }
  get stoppedAt(): number | null {
    return this.rest.stoppedAt;
  }
  stopAt(pos: number): void {
    this.rest.stopAt(pos);
  }
  advance(): Tree | null {
    const rest = this.rest.advance();
    if (!rest) return null;
    const start = this.kept.end;
    return new Tree(
      rest.type,
      [...this.kept.children, ...rest.children],
      [...this.kept.positions, ...rest.positions.map((p) => p + start)],
      start + rest.length,
      rest.propValues,
    ).balance();
  }
}

class KeptTopParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const top = fragments[0];
    if (ranges.length === 1 && ranges[0].from === 0 && top && top.from === 0 && top.offset === 0 && top.to >= MIN_KEPT) {
      const kept: Kept = { children: [], positions: [], end: 0 };
      keepBefore(top.tree, 0, limitAbove(input, top.to), kept);
      dropOpenEnd(kept);
      if (kept.end >= MIN_KEPT) {
        return new KeptTopParse(this.inner.startParse(input, fragments, [{ from: kept.end, to: ranges[0].to }]), kept);
      }
    }
    return this.inner.startParse(input, fragments, ranges);
  }
}

/** The given Markdown support with its parser wrapped so that the unchanged top of a note is kept. */
export function keepingUnchangedTop(support: LanguageSupport): LanguageSupport {
  const { language } = support;
  const wrapped = new Language(language.data, new KeptTopParser(language.parser), [], language.name);
  return new LanguageSupport(wrapped, support.support);
}
