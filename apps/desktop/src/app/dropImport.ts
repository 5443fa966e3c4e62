// Markdown files dropped on the window become notes of the open vault.
import { commands } from "@vantorel/core-bindings";
import { inVault, openNote } from "./route";
import { refresh } from "./stores";
import { filterFolder } from "./vaultPrefs";
import { showToast } from "../ui/toasts";

export function isMarkdownFileName(name: string): boolean {
  return /\.(md|markdown)$/i.test(name);
}

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

export function onWindowDragOver(event: DragEvent): void {
  if (carriesFiles(event)) event.preventDefault();
}

export async function onWindowDrop(event: DragEvent): Promise<void> {
  const files = Array.from(event.dataTransfer?.files ?? []);
  if (files.length === 0) return;
  event.preventDefault();
  if (!inVault()) return;
  await importMarkdownFiles(files);
}

/** Imports each Markdown file in turn into the filtered folder; opens the last one imported. */
export async function importMarkdownFiles(files: readonly File[]): Promise<void> {
  const folder = filterFolder();
  let lastImported: string | null = null;
  for (const file of files) {
    if (!isMarkdownFileName(file.name)) continue;
    let text: string;
    try {
      text = await file.text();
    } catch (error) {
      console.error("[import] md drop failed", error);
      continue;
    }
    const result = await commands.noteImport(file.name, text, folder);
    if (result.status === "ok") lastImported = result.data.id;
    else showToast(result.error.message, "error");
  }
  if (lastImported !== null) {
    refresh();
    openNote(lastImported);
  }
}
