// The editor header's note actions menu: star, lock, version history, export, show in the file manager, open outside, templates, delete.
import type { NoteContent, TemplateDto } from "@vantorel/core-bindings";
import { t } from "../i18n";
import type { MenuEntry } from "../ui/contextMenu";
import { item, SEPARATOR } from "../actions/noteMenus";
import { isNoteLocked, toggleNoteLock } from "../app/locks";
import { openNoteExternally, revealNote } from "../actions/noteActions";
import { requestDeleteNote } from "../actions/requests";
import { exportNoteAsHtml, exportNoteAsPdf } from "../export/exportActions";

/** What the open editor view adds to the menu. */
export interface EditorNoteActions {
  /** The editor's current text, unsaved changes included. */
  readonly text: () => string;
  readonly openHistory: () => void;
  readonly templates: readonly TemplateDto[];
  /** Opens the second menu, listing the templates, where this one was. */
  readonly chooseTemplate: () => void;
}

export function noteActionEntries(
  note: Pick<NoteContent, "id" | "path" | "title" | "starred">,
  toggleStar: () => unknown,
  view: EditorNoteActions,
): MenuEntry[] {
  return [
    item(note.starred ? t.actions.unstar() : t.actions.star(), toggleStar),
    item(isNoteLocked(note.id) ? t.actions.unlock() : t.actions.lock(), () => toggleNoteLock(note.id)),
    SEPARATOR,
    item(t.editor.versionHistory(), view.openHistory),
    SEPARATOR,
    item(t.editor.exportHtml(), () => exportNoteAsHtml(note.title, view.text())),
    item(t.editor.exportPdf(), () => exportNoteAsPdf(note.title, view.text())),
    SEPARATOR,
    item(t.editor.revealInFinder(), () => revealNote(note.path)),
    item(t.editor.openExternal(), () => openNoteExternally(note.path)),
    ...(view.templates.length > 0 ? [SEPARATOR, item(t.vault.insertTemplate(), view.chooseTemplate)] : []),
    SEPARATOR,
    item(t.actions.delete(), () => requestDeleteNote(note.id, note.title || t.vault.noTitle()), true),
  ];
}

/** The second menu of "Insert template": the templates by name. */
export function templateMenuEntries(templates: readonly TemplateDto[], insert: (template: TemplateDto) => void): MenuEntry[] {
  return templates.map((template) => item(template.name, () => insert(template)));
}
