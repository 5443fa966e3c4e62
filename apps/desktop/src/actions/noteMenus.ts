// The note and folder context menus, in their fixed order.
import { t } from "../i18n";
import type { MenuEntry } from "../ui/contextMenu";
import { isFolderLocked, isNoteLocked, toggleFolderLock, toggleNoteLock } from "../app/locks";
import { openNoteInNewTab } from "../app/route";
import { openNoteExternally, revealNote } from "./noteActions";
import { requestDeleteFolder, requestDeleteNote, requestNewFolder, requestRenameFolder, requestRenameNote } from "./requests";

export interface MenuNote {
  readonly id: string;
  readonly path: string;
  readonly title: string;
  readonly starred?: boolean;
}

export const item = (label: string, onSelect: () => unknown, danger = false): MenuEntry => ({ kind: "item", label, onSelect, danger });
export const SEPARATOR: MenuEntry = { kind: "separator" };

/** Cards and rows pass their star toggle; inspector entries go without the star entry. */
export function noteMenuEntries(note: MenuNote, toggleStar?: () => unknown): MenuEntry[] {
  const entries: MenuEntry[] = [];
  if (toggleStar) entries.push(item(note.starred ? t.actions.unstar() : t.actions.star(), toggleStar));
  entries.push(
    // A note hidden only through its folder is not locked itself.
    item(isNoteLocked(note.id) ? t.actions.unlock() : t.actions.lock(), () => toggleNoteLock(note.id)),
    SEPARATOR,
    item(t.actions.openInNewTab(), () => openNoteInNewTab(note.id)),
    item(t.actions.revealInFinder(), () => revealNote(note.path)),
    item(t.actions.openExternal(), () => openNoteExternally(note.path)),
    SEPARATOR,
    item(t.actions.rename(), () => requestRenameNote(note.id, note.path)),
    SEPARATOR,
    item(t.actions.delete(), () => requestDeleteNote(note.id, note.title || t.vault.noTitle()), true),
  );
  return entries;
}

/** `noteCount` includes the notes of sub-folders. */
export function folderMenuEntries(path: string, noteCount: number): MenuEntry[] {
  return [
    item(t.actions.newSubFolder(), () => requestNewFolder(path)),
    SEPARATOR,
    item(isFolderLocked(path) ? t.actions.unlockFolder() : t.actions.lockFolder(), () => toggleFolderLock(path)),
    SEPARATOR,
    item(t.actions.renameFolder(), () => requestRenameFolder(path)),
    item(t.actions.deleteFolder(), () => requestDeleteFolder(path, noteCount), true),
  ];
}
