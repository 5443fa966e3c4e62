// The embed pass: note embeds on a page filled with the embedded notes' bodies, two levels deep.
import type { IpcError, NoteContent, Result } from "@vantorel/core-bindings";
import { linkName, resolveWikilink, type NoteSlug } from "../app/resolve";

export const NOT_FOUND_TEXT = "(not found)";
export const READ_FAILED_TEXT = "(read failed)";
const MAX_LEVELS = 2;
const PENDING = ".vt-transclusion .vt-transclusion-body[data-loading='true']";

export interface EmbedSources {
  noteSlugs(): readonly NoteSlug[];
  noteRead(id: string): Promise<Result<NoteContent, IpcError>>;
  /** An embedded body as safe nodes. */
  render(body: string): DocumentFragment;
  /** False once the page the pass works on has been replaced. */
  isCurrent(): boolean;
}

function missing(text: string): HTMLDivElement {
  const div = document.createElement("div");
  div.className = "vt-transclusion-missing";
  div.textContent = text;
  return div;
}

/** Fills one body; true when a note was found and its text put in. */
async function fillBody(body: HTMLElement, sources: EmbedSources): Promise<boolean> {
  const target = body.closest(".vt-transclusion")?.getAttribute("data-target") ?? "";
  try {
    if (target === "") return false;
    const found = resolveWikilink(linkName(target), sources.noteSlugs());
    if (!found) {
      body.replaceChildren(missing(NOT_FOUND_TEXT));
      return false;
    }
    const result = await sources.noteRead(found.id);
    if (!sources.isCurrent()) return false;
    if (result.status !== "ok") {
      body.replaceChildren(missing(READ_FAILED_TEXT));
      return false;
    }
    body.replaceChildren(sources.render(result.data.body));
    return true;
  } finally {
    body.removeAttribute("data-loading");
  }
}

/** Fills the loading bodies level by level; deeper embeds than two levels keep their loading state. */
export async function fillEmbeds(root: ParentNode, sources: EmbedSources): Promise<void> {
  for (let level = 0; level < MAX_LEVELS; level++) {
    let anyFound = false;
    for (const body of [...root.querySelectorAll<HTMLElement>(PENDING)]) {
      if (!sources.isCurrent()) return;
      if (await fillBody(body, sources)) anyFound = true;
    }
    if (!anyFound) return;
  }
}
