// Markdown parsing that keeps the unchanged parts of a long note: after a change the parser starts again
// a little above it, at a top-level block boundary, and stops at a blank line below it where the old
// blocks can be taken over; the blocks above and below are kept as they are. The Markdown parser's own
// reuse walks every top-level block of the note on each change, so without this a key press in a long
// note costs time in proportion to the whole note.
import { Language, LanguageSupport } from "@codemirror/language";
import { type Input, Parser, type PartialParse, Tree, type TreeBuffer, type TreeFragment } from "@lezer/common";

/** Below this many characters of reusable top (or bottom) the ordinary parse is cheap enough. */
const MIN_KEPT = 20_000;

/** Top-level pieces of the tree above which it is regrouped into a balanced one. */
const REGROUP_ABOVE = 64;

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

/** Unchanged blocks below a change, taken over from the old tree after a blank line. */
interface KeptBottom {
  /** Where the kept blocks start in the new document: the parse above stops there. */
  from: number;
  /** Start of the blank line just above `from`: every reparsed block must end before it. */
  blankFrom: number;
  children: (Tree | TreeBuffer)[];
  positions: number[];
}

/** How many top-level blocks below a change are looked at for one that can start the kept bottom. */
const BOTTOM_CANDIDATES = 64;

/** Start of the line before the one starting at `pos` when that line is blank, else -1. */
function blankLineAbove(input: Input, pos: number): number {
  if (pos < 2 || input.read(pos - 1, pos) !== "\n") return -1;
  let at = pos - 1;
  while (at > 0 && input.read(at - 1, at) !== "\n") at--;
  return /^[ \t]*$/.test(input.read(at, pos - 1)) ? at : -1;
}

/** The pieces of `tree` from `start` on, placed at their new positions (`shift` earlier); false if a block straddles it. */
function keepFrom(tree: Tree, offset: number, start: number, shift: number, kept: KeptBottom): boolean {
  for (let i = 0; i < tree.children.length; i++) {
    const child = tree.children[i];
    const from = offset + tree.positions[i];
    if (from >= start) {
      kept.children.push(child);
      kept.positions.push(from - shift);
    } else if (from + child.length > start) {
      if (!(child instanceof Tree && child.type.isAnonymous) || !keepFrom(child, from, start, shift, kept)) return false;
    }
  }
  return true;
}

/**
 * The old tree's blocks from the first top-level block below `after` that follows a blank line and a block
 * nothing can continue. From there on the text is unchanged and a parse starting at top level gives the same
 * blocks, provided the reparsed blocks above all end before that blank line (checked once they are parsed).
 */
function keepBelow(input: Input, fragments: readonly TreeFragment[]): KeptBottom | null {
  const last = fragments[fragments.length - 1];
  if (!last || last.from === 0 || last.to < input.length || last.tree.length !== input.length + last.offset) return null;
  const cursor = last.tree.cursor();
  const from = last.from + last.offset;
  if (!cursor.childAfter(from)) return null;
  // The block before the first one looked at is unknown, so that one is never taken.
  let previous: string | null = null;
  for (let seen = 0; seen < BOTTOM_CANDIDATES; seen++) {
    if (cursor.from >= from && previous !== null && !OPEN_ENDED.has(previous)) {
      const start = cursor.from - last.offset;
      const blankFrom = blankLineAbove(input, start);
      if (blankFrom >= last.from) {
        const kept: KeptBottom = { from: start, blankFrom, children: [], positions: [] };
        return input.length - start >= MIN_KEPT && keepFrom(last.tree, 0, cursor.from, last.offset, kept) ? kept : null;
      }
    }
    previous = cursor.name;
    if (!cursor.nextSibling()) return null;
  }
  return null;
}

class KeptTopParse implements PartialParse {
  private rest: PartialParse;

  constructor(
    private readonly inner: Parser,
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
    private readonly kept: Kept,
    private bottom: KeptBottom | null,
  ) {
    this.rest = this.startRest();
  }
  private startRest(): PartialParse {
    return this.inner.startParse(this.input, this.fragments, [{ from: this.kept.end, to: this.bottom?.from ?? this.input.length }]);
  }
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
    let bottom = this.bottom;
    if (bottom && this.rest.stoppedAt !== null && this.rest.stoppedAt < bottom.from) bottom = null;
    if (bottom) {
      const lastBlock = rest.topNode.lastChild;
      if (lastBlock && (OPEN_ENDED.has(lastBlock.name) || start + lastBlock.to >= bottom.blankFrom)) {
        // A reparsed block may run on into the kept ones: parse everything below the top instead.
        this.bottom = null;
        this.rest = this.startRest();
        return null;
      }
    }
    const children = [...this.kept.children, ...rest.children, ...(bottom?.children ?? [])];
    const tree = new Tree(
      rest.type,
      children,
      [...this.kept.positions, ...rest.positions.map((p) => p + start), ...(bottom?.positions ?? [])],
      bottom ? this.input.length : start + rest.length,
      rest.propValues,
    );
    // The parts are balanced already; regrouping them on every key costs time in proportion to the
    // note, so the top level is left to grow by the few pieces a key adds and regrouped now and then.
    return children.length > REGROUP_ABOVE ? tree.balance() : tree;
  }
}

class KeptTopParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const top = fragments[0];
    if (ranges.length === 1 && ranges[0].from === 0 && ranges[0].to === input.length && top) {
      const kept: Kept = { children: [], positions: [], end: 0 };
      if (top.from === 0 && top.offset === 0 && top.to >= MIN_KEPT) {
        keepBefore(top.tree, 0, limitAbove(input, top.to), kept);
        dropOpenEnd(kept);
      }
      if (kept.end < MIN_KEPT) kept.children.length = kept.positions.length = kept.end = 0;
      const bottom = keepBelow(input, fragments);
      if (kept.end > 0 || bottom) return new KeptTopParse(this.inner, input, fragments, kept, bottom);
    }
    return this.inner.startParse(input, fragments, ranges);
  }
}

/** The given Markdown support with its parser wrapped so that the unchanged parts of a note are kept. */
export function keepingUnchangedTop(support: LanguageSupport): LanguageSupport {
  const { language } = support;
  const wrapped = new Language(language.data, new KeptTopParser(language.parser), [], language.name);
  return new LanguageSupport(wrapped, support.support);
}
