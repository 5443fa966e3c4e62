// Editor settings and hand-overs the editor view reads: line numbers, mode, pending cursor, open-in-edit mark.
import { createSignal } from "solid-js";
import { readSetting, writeSetting } from "./settingStorage";

const LINE_NUMBERS_KEY = "vantorel.editor.lineNumbers";
const MODE_KEY = "vantorel.editor.mode";

/** Shown unless stored as exactly "false". */
export function readLineNumbers(stored: string | null): boolean {
  return stored !== "false";
}
const [lineNumbers, setLineNumbersSignal] = createSignal(readLineNumbers(readSetting(LINE_NUMBERS_KEY)));
export { lineNumbers };
export function setLineNumbers(shown: boolean): void {
  setLineNumbersSignal(shown);
  writeSetting(LINE_NUMBERS_KEY, shown ? "true" : "false");
}

export type EditorMode = "edit" | "read";
/** Read mode only when stored as exactly "read". */
export function readEditorMode(stored: string | null): EditorMode {
  return stored === "read" ? "read" : "edit";
}
const [editorMode, setEditorModeSignal] = createSignal<EditorMode>(readEditorMode(readSetting(MODE_KEY)));
export { editorMode };
/** The mode toggle's choice, kept for later pages. */
export function setEditorMode(mode: EditorMode): void {
  setEditorModeSignal(mode);
  writeSetting(MODE_KEY, mode);
}
/** A mode for this page only (the open-in-edit mark does not change the stored choice). */
export function setEditorModeUnstored(mode: EditorMode): void {
  setEditorModeSignal(mode);
}

// At most one pending cursor: the offset a template placed in a note made from it.
let pendingCursor: { noteId: string; offset: number } | null = null;
export function setPendingCursor(noteId: string, offset: number): void {
  pendingCursor = { noteId, offset };
}
/** Takes the offset for this note (and clears it); a view of another note leaves it. */
export function takePendingCursor(noteId: string): number | null {
  if (!pendingCursor || pendingCursor.noteId !== noteId) return null;
  const { offset } = pendingCursor;
  pendingCursor = null;
  return offset;
}

// At most one note id: a note just created opens in edit mode.
let openInEditMark: string | null = null;
export function markOpenInEdit(noteId: string): void {
  openInEditMark = noteId;
}
/** True (and cleared) when the mark holds this note. */
export function takeOpenInEdit(noteId: string): boolean {
  if (openInEditMark !== noteId) return false;
  openInEditMark = null;
  return true;
}
