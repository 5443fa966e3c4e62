// The comparison of a stored version with the current text, word by word.
import { diffWords } from "diff";

export type DiffPartKind = "same" | "ins" | "del";

export interface DiffPart {
  readonly kind: DiffPartKind;
  readonly text: string;
}

/** Parts from `version` (old) to `current` (new), in order; white-space-only changes are not reported. */
export function wordDiff(version: string, current: string): DiffPart[] {
  return diffWords(version, current).map((change) => ({
    kind: change.added ? "ins" : change.removed ? "del" : "same",
    text: change.value,
  }));
}

/** The class a part's span carries; common text has none. */
export function diffPartClass(kind: DiffPartKind): string | undefined {
  return kind === "ins" ? "vt-diff-ins" : kind === "del" ? "vt-diff-del" : undefined;
}
