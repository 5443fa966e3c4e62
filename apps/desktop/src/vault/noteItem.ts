// What every note card and row does: open on click, the note menu with the star toggle, and the note drag.
import { commands, type NoteSummary } from "@vantorel/core-bindings";
import { openNote } from "../app/route";
import { openContextMenu } from "../ui/contextMenu";
import { noteMenuEntries } from "../actions/noteMenus";
import { startNoteDrag } from "../actions/noteDrag";

/** Stars or unstars the note; the following refresh shows the outcome, so the answer is not read. */
export async function toggleStar(note: NoteSummary, onChanged: () => void): Promise<void> {
  try {
    await commands.noteSetStarred(note.id, !note.starred);
  } catch {
    // Shown by the refresh below.
  }
  onChanged();
}

export function noteItemHandlers(note: () => NoteSummary, onChanged: () => void) {
  return {
    draggable: true,
    onClick: () => openNote(note().id),
    onContextMenu: (event: MouseEvent) => {
      const current = note();
      openContextMenu(event, noteMenuEntries(current, () => toggleStar(current, onChanged)));
    },
    onDragStart: (event: DragEvent) => {
      if (event.dataTransfer) startNoteDrag(event.dataTransfer, note(), note().title || note().path);
    },
  };
}
