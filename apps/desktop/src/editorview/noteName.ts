// The file-name rules of the title field: the name shown for a path, forbidden characters, and what a commit does.

const FORBIDDEN = /[<>:"/\\|?*\u0000-\u001f]/;
const FORBIDDEN_ALL = /[<>:"/\\|?*\u0000-\u001f]/g;
const MARKDOWN_SUFFIX = /\.(md|markdown)$/i;

/** Every trailing ".md" / ".markdown" removed, repeatedly and in any letter case. */
export function stripMarkdownSuffixes(name: string): string {
  let rest = name;
  while (MARKDOWN_SUFFIX.test(rest)) rest = rest.replace(MARKDOWN_SUFFIX, "");
  return rest;
}

/** The last path segment without its Markdown extensions. */
export function fileNameOf(path: string): string {
  const segments = path.split("/").filter((segment) => segment !== "");
  return stripMarkdownSuffixes(segments[segments.length - 1] ?? "");
}

export const hasForbiddenCharacter = (text: string) => FORBIDDEN.test(text);
export const withoutForbiddenCharacters = (text: string) => text.replace(FORBIDDEN_ALL, "");

export type TitleCommit =
  | { kind: "restore" }
  | { kind: "unchanged" }
  | { kind: "invalid" }
  | { kind: "rename"; name: string; path: string };

/**
 * What committing the field's value does. A name starting with "." would make a hidden file the
 * index skips, so it is refused like a forbidden character.
 */
export function decideTitleCommit(value: string, lastCommitted: string, path: string): TitleCommit {
  const trimmed = value.trim();
  if (trimmed === "") return { kind: "restore" };
  if (trimmed === lastCommitted) return { kind: "unchanged" };
  const name = stripMarkdownSuffixes(trimmed);
  if (hasForbiddenCharacter(trimmed) || name.startsWith(".") || name.trim() === "") return { kind: "invalid" };
  const slash = path.lastIndexOf("/");
  const folder = slash >= 0 ? path.slice(0, slash + 1) : "";
  return { kind: "rename", name: trimmed, path: `${folder}${name}.md` };
}

/** The path's non-empty segments, for the breadcrumb: folders with the filter path each names, then the file. */
export function breadcrumbOf(path: string): { folders: { name: string; path: string }[]; file: string } {
  const segments = path.split("/").filter((segment) => segment !== "");
  const folders = segments.slice(0, -1).map((name, index) => ({ name, path: segments.slice(0, index + 1).join("/") }));
  return { folders, file: segments[segments.length - 1] ?? "" };
}
