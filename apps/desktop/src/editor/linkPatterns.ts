// Recognisers of wikilinks, embeds and Markdown images, and of targets that name an image.

export const WIKILINK = /(?<!!)\[\[([^\[\]\n|#^]+)(?:#[^\[\]\n|]+)?(?:\|([^\]\n]+))?\]\]/g;
export const EMBED = /!\[\[([^\[\]\n|#^]+)(?:\|([^\]\n]+))?\]\]/g;
export const MARKDOWN_IMAGE = /!\[([^\]\n]*)\]\(([^)\n\s]+)(?:\s+"[^"\n]*")?\)/g;
/** An embed written in wikilink syntax, as a whole text; the resize handles rewrite its size. */
export const WIKILINK_EMBED_TEXT = /^!\[\[([^\[\]\n|]+)(?:\|[^\]\n]*)?\]\]$/;

const IMAGE_TARGET = /\.(png|jpe?g|gif|webp|svg|avif|heic|bmp)(\?|#|$)/i;

export function isImageTarget(target: string): boolean {
  return IMAGE_TARGET.test(target);
}

export interface LinkMatch {
  from: number;
  to: number;
  target: string;
  display: string;
}

function collect(pattern: RegExp, text: string, read: (m: RegExpExecArray) => [string, string]): LinkMatch[] {
  const out: LinkMatch[] = [];
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    const [target, display] = read(m);
    out.push({ from: m.index, to: m.index + m[0].length, target, display });
  }
  return out;
}

/** Wikilinks of a line; the display is the alias when there is one. */
export function findWikilinks(text: string): LinkMatch[] {
  return collect(WIKILINK, text, (m) => {
    const target = m[1].trim();
    return [target, m[2]?.trim() || target];
  });
}

export function findEmbeds(text: string): LinkMatch[] {
  return collect(EMBED, text, (m) => {
    const target = m[1].trim();
    return [target, m[2]?.trim() || target];
  });
}

/** Markdown images whose address names an image; the display is the alternative text. */
export function findMarkdownImages(text: string): LinkMatch[] {
  return collect(MARKDOWN_IMAGE, text, (m) => [m[2].trim(), m[1].trim()]).filter((m) => isImageTarget(m.target));
}

/** The note a link target names: the text before its first "#" or "^", trimmed. */
export function linkName(target: string): string {
  return target.split(/[#^]/, 1)[0].trim();
}
