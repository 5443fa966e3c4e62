// Mod-0 … Mod-6: set every selected line's heading level, all in one undoable change.
import type { ChangeSpec, EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";

const HEADING_PREFIX = /^(#{1,6})(\s+)/;

/** The changes that give every line touched by a selection heading level `level` (0 removes it). */
export function headingLevelChanges(state: EditorState, level: number): ChangeSpec[] {
  const seen = new Set<number>();
  const lines: number[] = [];
  for (const range of state.selection.ranges) {
    const last = state.doc.lineAt(range.to).number;
    for (let n = state.doc.lineAt(range.from).number; n <= last; n++) {
      if (!seen.has(n)) {
        seen.add(n);
        lines.push(n);
      }
    }
  }
  const prefix = level === 0 ? "" : "#".repeat(level) + " ";
  const changes: ChangeSpec[] = [];
  for (const n of lines) {
    const line = state.doc.line(n);
    const current = HEADING_PREFIX.exec(line.text)?.[0].length ?? 0;
    if (current === 0 && level === 0) continue;
    changes.push({ from: line.from, to: line.from + current, insert: prefix });
  }
  return changes;
}

export function setHeadingLevel(level: number) {
  return (view: EditorView): boolean => {
    const changes = headingLevelChanges(view.state, level);
    if (changes.length > 0) view.dispatch({ changes, userEvent: "input" });
    return true;
  };
}
