// What the note editor needs from the application, as one typed object, so it depends on interfaces only.
import type { IpcError, NoteSlug, Result } from "@vantorel/core-bindings";

/** One entry of the wikilink completion. */
export interface CompletionCandidate {
  label: string;
  detail: string;
  insert: string;
}

export interface EditorContext {
  /** Vault-relative path of the note being edited, "" when there is none. */
  notePath(): string;
  /** The image URL rule bound to the open vault, the image-name map and the attachment settings. */
  resolveImageUrl(target: string): string | null;
  /** Candidates of the wikilink completion, read each time the completion asks. */
  wikilinkCandidates(): readonly CompletionCandidate[];
  attachmentSave(
    notePath: string | null,
    filename: string,
    extHint: string | null,
    bytesB64: string,
  ): Promise<Result<string, IpcError>>;
  /** Reloads the image-name map after an attachment was saved. */
  reloadImageNames(): void | Promise<void>;
}

/** What opening a link target needs: the note slugs, the resolution and the stores' operations. */
export interface LinkOpenContext {
  resolveWikilink(name: string): NoteSlug | null;
  noteCreate(title: string, relativePath: string | null): Promise<Result<{ id: string }, IpcError>>;
  /** Writes the editor view's unsaved text. */
  flush(): void | Promise<void>;
  refresh(): void;
  markOpenInEdit(noteId: string): void;
  openNote(noteId: string): void;
}
