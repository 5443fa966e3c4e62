// The sort menu's labels: the current sort ticked, the others indented to line up with it.
import type { NoteSort } from "@vantorel/core-bindings";
import { NOTE_SORTS } from "../app/vaultPrefs";

export function sortMenuItems(current: NoteSort, labelOf: (sort: NoteSort) => string): { sort: NoteSort; label: string }[] {
  return NOTE_SORTS.map((sort) => ({ sort, label: `${sort === current ? "✓ " : "    "}${labelOf(sort)}` }));
}
