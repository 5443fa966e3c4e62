// The program's own Markdown syntax as marked extensions: mathematics, embeds, wikilinks,
// hashtags, highlights and comments.
import type { MarkedExtension, TokenizerAndRendererExtension, Tokens } from "marked";
import { escapeHtml } from "./escape";
import { renderEmbed, type ImageUrlResolver } from "./embeds";
import { renderMathBlock, renderMathInline, type Typeset } from "./math";
import type { HoldGenerated } from "./generatedParts";

type Extension = TokenizerAndRendererExtension;

const MATH_BLOCK = /^\$\$\r?\n?([\s\S]+?)\r?\n?\$\$/;
const MATH_INLINE = /^\$(?!\$)(?!\s)([^$\n]+?)(?<!\s)\$/;
const EMBED = /^!\[\[([^\[\]\n|#^]+)(?:\|([^\]\n]+))?\]\]/;
const WIKILINK = /^\[\[([^\[\]\n|#^]+)(?:#([^\[\]\n|]+))?(?:\^([^\[\]\n|]+))?(?:\|([^\]\n]+))?\]\]/;
const HASHTAG_START = /(?<![\p{L}\p{N}_\-\/.])#[\p{L}\p{N}_]/u;
const HASHTAG = /^#([\p{L}\p{N}_][\p{L}\p{N}_\-\/.]*)/u;
const HASHTAG_BLOCKER = /[\p{L}\p{N}_\-\/.]$/u;
const HIGHLIGHT = /^==(?=\S)([\s\S]*?\S)==/;
const COMMENT = /^%%[\s\S]*?%%/;

const indexOrUndefined = (index: number) => (index < 0 ? undefined : index);

// Block starts are asked with the whole rest of the note, only to end the current paragraph
// early: looking past that paragraph's end would make rendering quadratic in the note's size.
function blockStart(src: string, marker: string): number | undefined {
  const paragraphEnd = src.indexOf("\n\n");
  return indexOrUndefined((paragraphEnd < 0 ? src : src.slice(0, paragraphEnd)).indexOf(marker));
}

const mathBlock = (hold?: HoldGenerated, typeset?: Typeset): Extension => ({
  name: "mathBlock",
  level: "block",
  start: (src) => blockStart(src, "$$"),
  tokenizer(src) {
    const match = MATH_BLOCK.exec(src);
    if (match) return { type: "mathBlock", raw: match[0], text: match[1].trim() };
  },
  renderer: (token) => renderMathBlock(token.text, hold, typeset),
});

const mathInline = (hold?: HoldGenerated, typeset?: Typeset): Extension => ({
  name: "mathInline",
  level: "inline",
  start: (src) => indexOrUndefined(src.indexOf("$")),
  tokenizer(src) {
    const match = MATH_INLINE.exec(src);
    if (match) return { type: "mathInline", raw: match[0], text: match[1] };
  },
  renderer: (token) => renderMathInline(token.text, hold, typeset),
});

function wikilinkEmbed(imageUrl: ImageUrlResolver | undefined): Extension {
  return {
    name: "wikilinkEmbed",
    level: "inline",
    start: (src) => indexOrUndefined(src.indexOf("![[")),
    tokenizer(src) {
      const match = EMBED.exec(src);
      if (!match) return;
      const target = match[1].trim();
      const alt = (match[2] ?? match[1]).trim();
      return { type: "wikilinkEmbed", raw: match[0], target, alt };
    },
    renderer: (token) => renderEmbed(token.target, token.alt, imageUrl),
  };
}

const wikilink: Extension = {
  name: "wikilink",
  level: "inline",
  start: (src) => indexOrUndefined(src.indexOf("[[")),
  tokenizer(src) {
    const match = WIKILINK.exec(src);
    if (!match) return;
    const target = match[1].trim();
    const display = (match[4] ?? match[1]).trim();
    return { type: "wikilink", raw: match[0], target, heading: match[2], display };
  },
  renderer: (token) =>
    `<a class="vt-wikilink" data-target="${escapeHtml(token.target)}" href="#">${escapeHtml(token.display)}</a>`,
};

const hashtag: Extension = {
  name: "hashtag",
  level: "inline",
  start: (src) => indexOrUndefined(src.search(HASHTAG_START)),
  tokenizer(src, tokens) {
    const match = HASHTAG.exec(src);
    if (!match) return;
    // The start rule cannot see the character before the text it is given: look at what came before.
    const before = tokens.at(-1)?.raw ?? "";
    if (HASHTAG_BLOCKER.test(before)) return;
    return { type: "hashtag", raw: match[0], tag: match[1] };
  },
  renderer: (token) => `<span class="vt-tag" data-tag="${escapeHtml(token.tag)}">#${escapeHtml(token.tag)}</span>`,
};

const highlight: Extension = {
  name: "highlight",
  level: "inline",
  start: (src) => indexOrUndefined(src.indexOf("==")),
  tokenizer(src) {
    const match = HIGHLIGHT.exec(src);
    if (!match) return;
    return { type: "highlight", raw: match[0], text: match[1], tokens: this.lexer.inlineTokens(match[1]) };
  },
  renderer(token) {
    return `<mark class="vt-highlight">${this.parser.parseInline((token as Tokens.Generic).tokens ?? [])}</mark>`;
  },
};

const comment: Extension = {
  name: "comment",
  level: "inline",
  start: (src) => indexOrUndefined(src.indexOf("%%")),
  tokenizer(src) {
    const match = COMMENT.exec(src);
    if (match) return { type: "comment", raw: match[0] };
  },
  renderer: () => "",
};

export function mathExtension(hold?: HoldGenerated, typeset?: Typeset): MarkedExtension {
  return { extensions: [mathBlock(hold, typeset), mathInline(hold, typeset)] };
}

export function linkExtension(imageUrl: ImageUrlResolver | undefined): MarkedExtension {
  return { extensions: [wikilinkEmbed(imageUrl), wikilink, hashtag] };
}

export const highlightExtension: MarkedExtension = { extensions: [highlight, comment] };
