// Image targets of the open note resolved to the URLs the window serves vault files under.
import { convertFileSrc } from "@vantorel/ipc";
import { resolveImageUrl } from "../app/resolve";
import { currentNotePath, imageNames, obsidianConfig, vaultPath } from "../app/stores";

export function vaultImageUrl(target: string): string | null {
  return resolveImageUrl(target, {
    vaultPath: vaultPath(),
    imageNames: imageNames(),
    attachmentFolderKind: obsidianConfig().attachment_folder_kind,
    attachmentFolderPath: obsidianConfig().attachment_folder_path,
    currentNotePath: currentNotePath(),
    convertFileSrc,
  });
}
