// Making a note from the new-note dialog: blank through note_create, from a template through note_import.
import { commands, type TemplateDto } from "@vantorel/core-bindings";
import { openNote, route } from "./route";
import { refresh } from "./stores";
import { filterFolder } from "./vaultPrefs";
import { closeNewNoteDialog } from "./dialogs";
import { expandTemplate } from "./templates";
import { markOpenInEdit, setPendingCursor } from "./editorSettings";
import { showToast } from "../ui/toasts";

/** Where a new note goes: the vault view's folder filter while the vault route shows, else the root. */
export function newNoteFolder(): string | null {
  return route().kind === "vault" ? filterFolder() : null;
}

export async function createNewNote(title: string, template: TemplateDto | null): Promise<void> {
  closeNewNoteDialog();
  const folder = newNoteFolder();
  let result;
  let cursor: number | null = null;
  if (template) {
    const expanded = expandTemplate(template.content, { title });
    cursor = expanded.cursor;
    result = await commands.noteImport(`${title}.md`, expanded.content, folder);
  } else {
    result = await commands.noteCreate(title, folder ? `${folder}/${title}` : null);
  }
  if (result.status !== "ok") {
    showToast(result.error.message, "error");
    return;
  }
  if (cursor !== null) setPendingCursor(result.data.id, cursor);
  refresh();
  markOpenInEdit(result.data.id);
  openNote(result.data.id);
}
