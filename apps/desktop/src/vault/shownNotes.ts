// Which notes the vault view shows under the filter, and the header's title for it.
import type { VaultFilter } from "../app/vaultPrefs";

export interface FilterableNote {
  readonly path: string;
  readonly tags: readonly string[];
  readonly starred: boolean;
}

/** Whether a note lies in the folder: under it, or named like it and lying beside it. */
export function inFolder(path: string, folder: string): boolean {
  return path === `${folder}.md` || path.startsWith(`${folder}/`);
}

/** The notes the filter lets through, in the list's order; the first set field decides. */
export function shownNotes<T extends FilterableNote>(notes: readonly T[], filter: VaultFilter): readonly T[] {
  if (filter.starred) return notes.filter((note) => note.starred);
  if (filter.tag !== null) {
    const tag = filter.tag;
    return notes.filter((note) => note.tags.includes(tag));
  }
  if (filter.folder !== null) {
    const folder = filter.folder;
    return notes.filter((note) => inFolder(note.path, folder));
  }
  return notes;
}

export interface TitleTexts {
  readonly starred: string;
  readonly allNotes: string;
}

export function filterTitle(filter: VaultFilter, texts: TitleTexts): string {
  if (filter.starred) return texts.starred;
  if (filter.tag !== null) return `#${filter.tag}`;
  if (filter.folder !== null) return filter.folder;
  return texts.allNotes;
}

/** The folder part of a vault-relative path, or "/" at the vault's root. */
export function noteFolder(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut > 0 ? path.slice(0, cut) : "/";
}
