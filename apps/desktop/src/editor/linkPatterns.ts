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

/** The note a link target names: the text before its first "#" or "^", trimmed. */
export function linkName(target: string): string {
  return target.split(/[#^]/, 1)[0].trim();
}
