// A fresh note list that keeps the objects of the notes it had already and that did not change: the views
// build one item per object, so an unchanged note keeps its card or row instead of being built again.
import type { NoteSummary } from "@vantorel/core-bindings";

function sameNote(a: NoteSummary, b: NoteSummary): boolean {
  for (const key of Object.keys(b) as (keyof NoteSummary)[]) {
    const left = a[key];
    const right = b[key];
    if (Array.isArray(left) && Array.isArray(right)) {
      if (left.length !== right.length || left.some((value, index) => value !== right[index])) return false;
    } else if (left !== right) return false;
  }
  return Object.keys(a).length === Object.keys(b).length;
}

/** `next` in its own order, with each note equal to one of `previous` (same id, same fields) taken from there. */
export function keepUnchangedNotes(previous: readonly NoteSummary[], next: readonly NoteSummary[]): readonly NoteSummary[] {
  if (previous.length === 0) return next;
  const byId = new Map(previous.map((note) => [note.id, note]));
  return next.map((note) => {
    const old = byId.get(note.id);
    return old !== undefined && sameNote(old, note) ? old : note;
  });
}
