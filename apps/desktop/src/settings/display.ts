// Pure rules of the settings dialog: the masked token, the threshold field, the template a name opens.
import type { NoteSlug } from "@vantorel/core-bindings";

const ELLIPSIS = "…";

/** "…" without a token; the token when shown; else its first 4, 24 "•" and its last 4. */
export function displayedToken(token: string | null | undefined, shown: boolean): string {
  if (!token) return ELLIPSIS;
  if (shown) return token;
  return `${token.slice(0, 4)}${"•".repeat(24)}${token.slice(-4)}`;
}

/** The committed field text as a number, or null when it is not a finite decimal. */
export function parseThreshold(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

export function formatThreshold(value: number): string {
  return value.toFixed(2);
}

/**
 * The note a listed template opens: the path "<folder>/<name>.md" exactly, else a path that
 * differs only in the case of its ".md" (a template saved as "T.MD" is listed under "T").
 */
export function findTemplateNote(folder: string, name: string, notes: readonly NoteSlug[]): NoteSlug | null {
  const stem = `${folder}/${name}`;
  const exact = notes.find((note) => note.path === `${stem}.md`);
  if (exact) return exact;
  return notes.find((note) => note.path.length === stem.length + 3 && note.path.startsWith(stem) && note.path.slice(stem.length).toLowerCase() === ".md") ?? null;
}
