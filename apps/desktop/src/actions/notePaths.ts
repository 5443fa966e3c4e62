// Paths the note actions compute: a note's absolute file path and where a move puts it.

/**
 * The vault path with trailing "/" removed, a "/", and the note path without leading "/".
 * A "\" stays as it is: on Linux it is an ordinary file-name character.
 */
export function absoluteNotePath(vaultPath: string, notePath: string): string {
  return `${vaultPath.replace(/\/+$/, "")}/${notePath.replace(/^\/+/, "")}`;
}

/** The note's file name under the folder ("" is the vault root). */
export function pathInFolder(notePath: string, folder: string): string {
  const name = notePath.slice(notePath.lastIndexOf("/") + 1);
  return folder ? `${folder}/${name}` : name;
}

/** Where a new folder goes: under the parent, or at the root when the parent is "". */
export function childFolderPath(parent: string, name: string): string {
  return parent ? `${parent}/${name}` : name;
}
