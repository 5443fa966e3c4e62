// The five action requests: a filled slot opens its dialog in the application root, emptying it closes it.
import { createSignal } from "solid-js";

export interface RenameNoteRequest {
  readonly id: string;
  readonly currentPath: string;
}
export interface DeleteNoteRequest {
  readonly id: string;
  readonly label: string;
}
export interface RenameFolderRequest {
  readonly path: string;
}
export interface DeleteFolderRequest {
  readonly path: string;
  readonly noteCount: number;
}
export interface NewFolderRequest {
  /** A folder path, or "" for the vault root. */
  readonly parent: string;
}

export const [renameNoteRequest, setRenameNoteRequest] = createSignal<RenameNoteRequest | null>(null);
export const [deleteNoteRequest, setDeleteNoteRequest] = createSignal<DeleteNoteRequest | null>(null);
export const [renameFolderRequest, setRenameFolderRequest] = createSignal<RenameFolderRequest | null>(null);
export const [deleteFolderRequest, setDeleteFolderRequest] = createSignal<DeleteFolderRequest | null>(null);
export const [newFolderRequest, setNewFolderRequest] = createSignal<NewFolderRequest | null>(null);

export const requestRenameNote = (id: string, currentPath: string) => setRenameNoteRequest({ id, currentPath });
export const requestDeleteNote = (id: string, label: string) => setDeleteNoteRequest({ id, label });
export const requestRenameFolder = (path: string) => setRenameFolderRequest({ path });
export const requestDeleteFolder = (path: string, noteCount: number) => setDeleteFolderRequest({ path, noteCount });
export const requestNewFolder = (parent: string) => setNewFolderRequest({ parent });
