// Actions on notes and folders: each calls one command, shows the error's message, and says whether it worked.
import { commands, type IpcError, type Result } from "@vantorel/core-bindings";
import { revealItemInDir } from "@vantorel/ipc";
import { showToast } from "../ui/toasts";
import { vaultPath } from "../app/stores";
import { activeTab, closeTabsOfNote, route, showTab, showVault } from "../app/route";
import { absoluteNotePath, pathInFolder } from "./notePaths";
import type { NoteDragPayload } from "./noteDrag";

function succeeded<T>(result: Result<T, IpcError>): result is { status: "ok"; data: T } {
  if (result.status === "ok") return true;
  showToast(result.error.message, "error");
  return false;
}

/** The command answers a text; only its presence counts. */
export async function renameNote(id: string, newPath: string): Promise<boolean> {
  const result = await commands.noteRename(id, newPath);
  return succeeded(result) && !!result.data;
}

/** Nothing is sent when the note already lies in that folder. */
export async function moveNoteToFolder(note: NoteDragPayload, folder: string): Promise<boolean> {
  const target = pathInFolder(note.path, folder);
  if (target === note.path) return false;
  return renameNote(note.id, target);
}

export async function deleteNote(id: string): Promise<boolean> {
  return succeeded(await commands.noteDelete(id));
}

export async function createFolder(path: string): Promise<boolean> {
  return succeeded(await commands.folderCreate(path));
}

export async function renameFolder(oldPath: string, newPath: string): Promise<boolean> {
  return succeeded(await commands.folderRename(oldPath, newPath));
}

export async function deleteFolder(path: string): Promise<boolean> {
  return succeeded(await commands.folderDelete(path));
}

/** After a note went to the trash: its tabs close; the editor that showed it moves on or gives way to the vault view. */
export function closeTabsOfDeletedNote(id: string): void {
  const wasShown = route().kind === "editor" && activeTab()?.noteId === id;
  const next = closeTabsOfNote(id);
  if (!wasShown) return;
  if (next) showTab(next);
  else showVault();
}

function notePathOnDisk(notePath: string): string | null {
  const vault = vaultPath();
  return vault === null ? null : absoluteNotePath(vault, notePath);
}

export async function revealNote(notePath: string): Promise<void> {
  const path = notePathOnDisk(notePath);
  if (path === null) return;
  try {
    await revealItemInDir(path);
  } catch (error) {
    console.error("[note] reveal failed", error);
  }
}

export async function openNoteExternally(notePath: string): Promise<void> {
  const path = notePathOnDisk(notePath);
  if (path === null) return;
  succeeded(await commands.openPath(path));
}
