// Sidebar drop targets for dragged notes: "All Notes" (the vault root) and folder rows.
import { createSignal } from "solid-js";
import { carriesNoteDrag, readNoteDragPayload } from "../actions/noteDrag";
import { moveNoteToFolder } from "../actions/noteActions";

/** Handlers and the outline flag of one target; `folder` is "" for the vault root. */
export function createNoteDropTarget(folder: () => string, onMoved: () => void) {
  const [over, setOver] = createSignal(false);
  return {
    over,
    onDragOver(event: DragEvent) {
      if (!carriesNoteDrag(event.dataTransfer)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
      setOver(true);
    },
    onDragLeave() {
      setOver(false);
    },
    onDrop(event: DragEvent) {
      if (!carriesNoteDrag(event.dataTransfer)) return;
      event.preventDefault();
      event.stopPropagation();
      setOver(false);
      const note = readNoteDragPayload(event.dataTransfer);
      if (!note) return;
      void moveNoteToFolder(note, folder()).then((moved) => moved && onMoved());
    },
  };
}
