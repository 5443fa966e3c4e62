// A card's cover image address: the note's `cover_url` resolved like an image of that note.
import { convertFileSrc } from "@vantorel/ipc";
import { resolveImageUrl } from "../app/resolve";
import { imageNames, obsidianConfig, vaultPath } from "../app/stores";

export function coverSrc(coverUrl: string | null, notePath: string): string | null {
  if (!coverUrl) return null;
  const config = obsidianConfig();
  return resolveImageUrl(coverUrl, {
    vaultPath: vaultPath(),
    imageNames: imageNames(),
    attachmentFolderKind: config.attachment_folder_kind,
    attachmentFolderPath: config.attachment_folder_path,
    currentNotePath: notePath,
    convertFileSrc,
  });
}
