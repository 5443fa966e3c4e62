// The editor header's note actions menu: star, lock, export, show in the file manager, open outside, delete.
import type { NoteContent } from "@vantorel/core-bindings";
import { t } from "../i18n";
import type { MenuEntry } from "../ui/contextMenu";
import { item, SEPARATOR } from "../actions/noteMenus";
import { isNoteLocked, toggleNoteLock } from "../app/locks";
import { openNoteExternally, revealNote } from "../actions/noteActions";
import { requestDeleteNote } from "../actions/requests";
import { exportNoteAsHtml, exportNoteAsPdf } from "../export/exportActions";

/** `text` is the editor's current text, unsaved changes included. */
export function noteActionEntries(
  note: Pick<NoteContent, "id" | "path" | "title" | "starred">,
  toggleStar: () => unknown,
  text: () => string,
): MenuEntry[] {
  return [
    item(note.starred ? t.actions.unstar() : t.actions.star(), toggleStar),
    item(isNoteLocked(note.id) ? t.actions.unlock() : t.actions.lock(), () => toggleNoteLock(note.id)),
    SEPARATOR,
    item(t.editor.exportHtml(), () => exportNoteAsHtml(note.title, text())),
    item(t.editor.exportPdf(), () => exportNoteAsPdf(note.title, text())),
    SEPARATOR,
    item(t.editor.revealInFinder(), () => revealNote(note.path)),
    item(t.editor.openExternal(), () => openNoteExternally(note.path)),
    SEPARATOR,
    item(t.actions.delete(), () => requestDeleteNote(note.id, note.title || t.vault.noTitle()), true),
  ];
}
