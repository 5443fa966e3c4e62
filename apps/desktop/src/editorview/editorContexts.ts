// The note editor's two context objects, bound to the application's stores and commands.
import { commands, type NoteSlug } from "@vantorel/core-bindings";
import { convertFileSrc } from "@vantorel/ipc";
import type { EditorContext, LinkOpenContext } from "../editor/context";
import { candidatesFromSlugs } from "../editor/wikilinkCompletion";
import { resolveImageUrl, resolveWikilink } from "../app/resolve";
import { imageNames, obsidianConfig, refresh, reloadImageNames, vaultPath } from "../app/stores";
import { markOpenInEdit } from "../app/editorSettings";
import { openNote } from "../app/route";

export function editorContext(notePath: () => string, slugs: () => readonly NoteSlug[]): EditorContext {
  return {
    notePath,
    resolveImageUrl: (target) =>
      resolveImageUrl(target, {
        vaultPath: vaultPath(),
        imageNames: imageNames(),
        attachmentFolderKind: obsidianConfig().attachment_folder_kind,
        attachmentFolderPath: obsidianConfig().attachment_folder_path,
        currentNotePath: notePath() || null,
        convertFileSrc,
      }),
    wikilinkCandidates: () => candidatesFromSlugs(slugs()),
    attachmentSave: (path, filename, extHint, bytesB64) => commands.attachmentSave(path, filename, extHint, bytesB64),
    reloadImageNames,
  };
}

export function linkOpenContext(slugs: () => readonly NoteSlug[], flush: () => Promise<unknown>): LinkOpenContext {
  return {
    resolveWikilink: (name) => {
      const found = resolveWikilink(name, slugs());
      return found ? { id: found.id, path: found.path, title: found.title ?? "" } : null;
    },
    noteCreate: (title, relativePath) => commands.noteCreate(title, relativePath),
    flush,
    refresh,
    markOpenInEdit,
    openNote,
  };
}
