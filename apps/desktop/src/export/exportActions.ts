// The editor's export entries: run an export and say how it went in a toast; a cancel says nothing.
import { commands } from "@vantorel/core-bindings";
import { revealItemInDir } from "@vantorel/ipc";
import { t } from "../i18n";
import { showToast } from "../ui/toasts";
import { exportHtml, exportPdf, type ExportResult } from "./exportNote";

export async function openExportedFile(path: string): Promise<void> {
  const result = await commands.openPath(path);
  if (result.status === "error") console.error("[export] open failed", result.error);
}

export async function revealExportedFile(path: string): Promise<void> {
  try {
    await revealItemInDir(path);
  } catch (error) {
    console.error("[export] reveal failed", error);
  }
}

function report(result: ExportResult): void {
  if (result.kind === "ok") {
    const { path } = result;
    showToast(t.editor.exported(), "success", {
      actions: [
        { label: t.editor.openFile(), onClick: () => openExportedFile(path) },
        { label: t.editor.revealFolder(), onClick: () => revealExportedFile(path) },
      ],
    });
  } else if (result.kind === "error") {
    showToast(t.editor.exportFailed(), "error");
  }
}

/** The note's title, or the editor's name for a new note when it has none. */
function exportTitle(title: string): string {
  return title || t.editor.newNote();
}

export async function exportNoteAsHtml(title: string, body: string): Promise<void> {
  report(await exportHtml(exportTitle(title), body));
}

export async function exportNoteAsPdf(title: string, body: string): Promise<void> {
  report(await exportPdf(exportTitle(title), body));
}
