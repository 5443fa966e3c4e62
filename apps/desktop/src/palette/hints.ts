// The filter operators the palette offers while its field is empty, with their description keys and examples.
import type { en } from "../i18n/en";

export interface OperatorHint {
  /** What choosing the hint puts into the field. */
  readonly insert: string;
  readonly descriptionKey: keyof (typeof en)["search"];
  readonly example: string;
}

export const OPERATOR_HINTS: readonly OperatorHint[] = [
  { insert: "tag:", descriptionKey: "opTag", example: "tag:idea" },
  { insert: "folder:", descriptionKey: "opFolder", example: "folder:daily" },
  { insert: "path:", descriptionKey: "opPath", example: "path:2026" },
  { insert: "title:", descriptionKey: "opTitle", example: "title:meeting" },
  { insert: "created>", descriptionKey: "opCreated", example: "created>2026-01-01" },
  { insert: "updated>", descriptionKey: "opUpdated", example: "updated>2026-05-01" },
  { insert: "words>", descriptionKey: "opWords", example: "words>500" },
  { insert: "links>", descriptionKey: "opLinks", example: "links>0" },
  { insert: "sort:", descriptionKey: "opSort", example: "sort:updated" },
  { insert: "limit:", descriptionKey: "opLimit", example: "limit:50" },
];
