// HTML of image and note embeds and of Markdown images, with their sources resolved by the caller.
import { escapeHtml } from "./escape";

/** Turns an image target into a URL the page can load; null when it cannot be resolved. */
export type ImageUrlResolver = (target: string) => string | null | undefined;

const IMAGE_TARGET = /\.(png|jpe?g|gif|webp|svg|avif|heic|bmp)(\?|#|$)/i;
const SIZE = /^(\d+)(?:x(\d+))?$/;

export function isImageTarget(target: string): boolean {
  return IMAGE_TARGET.test(target);
}

function renderImageEmbed(target: string, alt: string, imageUrl: ImageUrlResolver | undefined): string {
  const src = imageUrl?.(target) ?? "";
  const size = SIZE.exec(alt.trim());
  let attrs = `class="vt-embed-image" data-target="${escapeHtml(target)}" src="${escapeHtml(src)}"`;
  if (size) {
    attrs += ` alt="${escapeHtml(target)}" width="${size[1]}"`;
    if (size[2] !== undefined) attrs += ` height="${size[2]}"`;
  } else {
    attrs += ` alt="${escapeHtml(alt)}"`;
  }
  return `<img ${attrs} loading="lazy">`;
}

function renderNoteEmbed(target: string, alt: string): string {
  const safeTarget = escapeHtml(target);
  const safeAlt = escapeHtml(alt);
  return (
    `<div class="vt-transclusion" data-target="${safeTarget}" data-alt="${safeAlt}">` +
    `<div class="vt-transclusion-header"><span class="vt-transclusion-icon">\u2197</span>` +
    `<a class="vt-transclusion-title" href="#">${safeAlt}</a></div>` +
    `<div class="vt-transclusion-body" data-loading="true"></div></div>`
  );
}

/** "![[target|alt]]": an image when the target names one, else a note to be filled in later. */
export function renderEmbed(target: string, alt: string, imageUrl: ImageUrlResolver | undefined): string {
  return isImageTarget(target) ? renderImageEmbed(target, alt, imageUrl) : renderNoteEmbed(target, alt);
}

/** Markdown image syntax; the source is used as written when it does not resolve. */
export function renderMarkdownImage(
  href: string,
  alt: string,
  title: string | null | undefined,
  imageUrl: ImageUrlResolver | undefined,
): string {
  const src = imageUrl?.(href) || href;
  const titleAttr = title ? ` title="${escapeHtml(title)}"` : "";
  return `<img class="vt-md-image" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}"${titleAttr} loading="lazy">`;
}
