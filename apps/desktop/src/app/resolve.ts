// Link and image resolution shared by the editor, the read view and the note cards: pure functions of their inputs.

/** One note as the path list gives it. */
export interface NoteSlug {
  readonly id: string;
  readonly path: string;
  readonly title?: string | null;
}

const NOTE_EXTENSION = /\.(md|markdown)$/;

function withoutNoteExtension(path: string): string {
  return path.replace(NOTE_EXTENSION, "");
}

/** The note name of a link target: up to its first "#" or "^", trimmed. */
export function linkName(target: string): string {
  const cut = target.search(/[#^]/);
  return (cut >= 0 ? target.slice(0, cut) : target).trim();
}

/**
 * Finds the note a wikilink names. Rules in order, the first slug in list order within a rule:
 * exact path, path without its note extension, file name without it (all case-sensitive),
 * then the title ignoring letter case.
 */
export function resolveWikilink(name: string, slugs: readonly NoteSlug[]): NoteSlug | undefined {
  const lastSegment = (path: string) => withoutNoteExtension(path.slice(path.lastIndexOf("/") + 1));
  const folded = name.toLowerCase();
  return (
    slugs.find((slug) => slug.path === name) ??
    slugs.find((slug) => withoutNoteExtension(slug.path) === name) ??
    slugs.find((slug) => lastSegment(slug.path) === name) ??
    slugs.find((slug) => (slug.title ?? "").toLowerCase() === folded)
  );
}

export interface ImageContext {
  /** The open vault's absolute path, or null when none is known. */
  readonly vaultPath: string | null;
  /** Lower-case image file name → vault-relative path. */
  readonly imageNames: Readonly<Record<string, string>>;
  readonly attachmentFolderKind: string;
  readonly attachmentFolderPath: string;
  /** Vault-relative path of the note being shown, or null. */
  readonly currentNotePath: string | null;
  readonly convertFileSrc: (absolutePath: string) => string;
}

const URL_LIKE = /^([a-z][a-z0-9+.-]*:|\/\/)/i;

/** Drops empty and "." segments; ".." removes the segment before it, and nothing above the root. */
export function normaliseSegments(segments: readonly string[]): string[] {
  const out: string[] = [];
  for (const segment of segments) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") out.pop();
    else out.push(segment);
  }
  return out;
}

function folderOf(path: string | null): string[] {
  if (!path) return [];
  const segments = path.split("/");
  segments.pop();
  return segments;
}

function vaultRelativeImagePath(target: string, context: ImageContext): string {
  if (!target.includes("/")) {
    const lower = target.toLowerCase();
    if (Object.prototype.hasOwnProperty.call(context.imageNames, lower)) return context.imageNames[lower];
    if (context.attachmentFolderKind === "fixed" && context.attachmentFolderPath !== "") {
      // The folder comes from the vault's own settings: it may not lead out of the vault either.
      const fixedFolder = context.attachmentFolderPath.replace(/\/+$/, "");
      return normaliseSegments(`${fixedFolder}/${target}`.split("/")).join("/");
    }
    const noteFolder = folderOf(context.currentNotePath);
    if (noteFolder.length > 0) return `${noteFolder.join("/")}/${target}`;
    return target;
  }
  if (target.startsWith("./") || target.startsWith("../")) {
    const relative = normaliseSegments([...folderOf(context.currentNotePath), ...target.split("/")]);
    if (relative.length > 0) return relative.join("/");
  }
  return normaliseSegments(target.split("/")).join("/");
}

/** The URL an image target loads from: as written for addresses, else the vault file's asset URL; null when none. */
export function resolveImageUrl(target: string, context: ImageContext): string | null {
  const trimmed = target.trim();
  if (trimmed === "") return null;
  if (URL_LIKE.test(trimmed)) return trimmed;
  if (!context.vaultPath) return null;
  const relative = vaultRelativeImagePath(trimmed, context).replace(/^\/+/, "");
  const vaultRoot = context.vaultPath.replace(/\\/g, "/").replace(/\/+$/, "");
  return context.convertFileSrc(`${vaultRoot}/${relative}`);
}
