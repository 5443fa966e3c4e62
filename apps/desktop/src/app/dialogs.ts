// Open flags of the dialogs the application root hosts: search palette, settings, new note.
import { createSignal } from "solid-js";

export const [paletteOpen, setPaletteOpen] = createSignal(false);
export const [settingsOpen, setSettingsOpen] = createSignal(false);

const [newNoteDialog, setNewNoteDialog] = createSignal<{ open: boolean; template: string | null }>({
  open: false,
  template: null,
});
export { newNoteDialog };
/** The "new note" callback (no template) and "new note from template" (a template's name). */
export function openNewNoteDialog(template: string | null = null): void {
  setNewNoteDialog({ open: true, template });
}
export function closeNewNoteDialog(): void {
  setNewNoteDialog({ open: false, template: null });
}
