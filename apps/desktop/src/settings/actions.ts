// What the settings dialog's controls do through the back end: threshold, folder, reset, token, log-in start, templates.
import { commands } from "@vantorel/core-bindings";
import { openDialog } from "@vantorel/ipc";
import { t } from "../i18n";
import { showToast } from "../ui/toasts";
import { copyText } from "../ui/clipboard";
import { openNote } from "../app/route";
import { refresh } from "../app/stores";
import { markOpenInEdit } from "../app/editorSettings";
import { templatesFolder } from "../app/templates";
import { findTemplateNote, parseThreshold } from "./display";
import type { NoteSlug } from "@vantorel/core-bindings";

export async function copyWithToast(text: string): Promise<void> {
  if (await copyText(text)) showToast(t.settings.mcpCopied(), "info");
}

/** The stored threshold, or null when nothing was stored (unparsable text or an error). */
export async function commitThreshold(text: string): Promise<number | null> {
  const value = parseThreshold(text);
  if (value === null) return null;
  const result = await commands.setSemanticThreshold(value);
  if (result.status === "ok") return result.data;
  showToast(result.error.message, "error");
  return null;
}

export async function changeFolder(): Promise<void> {
  const path = await openDialog({ directory: true });
  if (typeof path !== "string") return;
  const result = await commands.vaultPickExisting(path);
  if (result.status === "error") {
    showToast(result.error.message, "error");
    return;
  }
  window.location.reload();
}

export async function resetIndex(): Promise<void> {
  const result = await commands.vaultResetIndex();
  if (result.status === "error") {
    showToast(result.error.message, "error");
    return;
  }
  window.location.reload();
}

/** True when a new token was written. A failure is shown, so a user revoking a token knows it is still valid. */
export async function regenerateToken(): Promise<boolean> {
  const result = await commands.mcpHttpRegenerateToken();
  if (result.status === "ok") return true;
  showToast(result.error.message, "error");
  return false;
}

export async function setAutostart(enabled: boolean): Promise<void> {
  const result = await commands.mcpHttpSetAutostart(enabled);
  if (result.status === "error") showToast(result.error.message, "error");
}

/** Makes "Untitled.md" (or the next free name) in the templates folder, closes the dialog and opens the note for editing. */
export async function newTemplate(close: () => void): Promise<void> {
  const result = await commands.noteImport("Untitled.md", "", templatesFolder());
  if (result.status === "error") {
    showToast(result.error.message, "error");
    return;
  }
  refresh();
  close();
  markOpenInEdit(result.data.id);
  openNote(result.data.id);
}

export function openTemplate(name: string, notes: readonly NoteSlug[], close: () => void): void {
  const note = findTemplateNote(templatesFolder(), name, notes);
  if (!note) return;
  close();
  openNote(note.id);
}
