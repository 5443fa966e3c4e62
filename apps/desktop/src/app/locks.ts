// The lock store: notes and folders locked directly; a locked folder hides everything under it.
import { createSignal } from "solid-js";
import { commands } from "@vantorel/core-bindings";

export interface LockState {
  readonly noteIds: ReadonlySet<string>;
  readonly folderPaths: readonly string[];
}
const NO_LOCKS: LockState = { noteIds: new Set(), folderPaths: [] };
const [locks, setLocks] = createSignal<LockState>(NO_LOCKS);
export { locks };

/** The folder itself or any folder above it is locked ("Projects" covers "Projects/a", not "Projects-old"). */
export function underLockedFolder(folderPaths: readonly string[], path: string): boolean {
  return folderPaths.some((locked) => path === locked || path.startsWith(locked + "/"));
}

export function isNoteHiddenIn(state: LockState, noteId: string, notePath: string): boolean {
  return state.noteIds.has(noteId) || underLockedFolder(state.folderPaths, notePath);
}

export const isNoteLocked = (noteId: string) => locks().noteIds.has(noteId);
export const isFolderLocked = (path: string) => locks().folderPaths.includes(path);
export const isUnderLockedFolder = (path: string) => underLockedFolder(locks().folderPaths, path);
export const isNoteHidden = (noteId: string, notePath: string) => isNoteHiddenIn(locks(), noteId, notePath);

export async function reloadLocks(): Promise<void> {
  try {
    const result = await commands.vaultLocks();
    setLocks(
      result.status === "ok"
        ? { noteIds: new Set(result.data.note_ids), folderPaths: [...result.data.folder_paths] }
        : NO_LOCKS,
    );
  } catch {
    setLocks(NO_LOCKS);
  }
}

export async function toggleNoteLock(noteId: string): Promise<void> {
  const result = await commands.noteSetLocked(noteId, !isNoteLocked(noteId));
  if (result.status === "ok") await reloadLocks();
}

export async function toggleFolderLock(path: string): Promise<void> {
  const result = await commands.folderSetLocked(path, !isFolderLocked(path));
  if (result.status === "ok") await reloadLocks();
}
