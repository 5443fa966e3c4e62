// What a tab shows: the note's title, else its file name without the Markdown extension, else "…".

export interface SlugLike {
  readonly id: string;
  readonly path: string;
  readonly title: string;
}

export type TabLabel = { readonly kind: "note"; readonly text: string } | { readonly kind: "empty" };

export function fileStem(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name.replace(/\.(md|markdown)$/i, "");
}

export function tabLabel(noteId: string | null, slugs: readonly SlugLike[]): TabLabel {
  if (noteId === null) return { kind: "empty" };
  const slug = slugs.find((s) => s.id === noteId);
  if (!slug) return { kind: "note", text: "…" };
  return { kind: "note", text: slug.title || fileStem(slug.path) || "…" };
}
