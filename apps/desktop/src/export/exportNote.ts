// Export of one note as an HTML page or an A4 PDF, written where the user chose in the save dialog.
import { commands, type IpcError, type Result } from "@vantorel/core-bindings";
import { saveDialog } from "@vantorel/ipc";
import { bytesToBase64 } from "../editor/imagePaste";
import { vaultImageUrl } from "../read/vaultImageUrl";
import { exportFileName, exportHtmlDocument, exportMarkdown, exportPdfPageContent } from "./exportDocument";
import { KATEX_STYLE } from "./katexStyle";

export type ExportResult = { kind: "ok"; path: string } | { kind: "error" } | { kind: "cancelled" };

const HOST_STYLE = "position:fixed; left:0; top:0; width:1px; height:1px; overflow:hidden; z-index:-1;";
const PAGE_STYLE = "width:720px; padding:24px 32px; box-sizing:border-box; background:#ffffff;";
// Layout, fonts and images get this long before the page is drawn.
const SETTLE_MS = 150;

const PDF_OPTIONS = {
  margin: 12,
  image: { type: "jpeg", quality: 0.96 },
  html2canvas: { scale: 2, backgroundColor: "#ffffff", useCORS: true },
  jsPDF: { unit: "mm", format: "a4", orientation: "portrait" },
  pagebreak: { mode: ["avoid-all", "css", "legacy"] },
} as const;

function chooseDestination(title: string, extension: "html" | "pdf", filterName: string): Promise<string | null> {
  return saveDialog({ defaultPath: exportFileName(title, extension), filters: [{ name: filterName, extensions: [extension] }] });
}

function written(path: string, result: Result<null, IpcError>): ExportResult {
  return result.status === "ok" ? { kind: "ok", path } : { kind: "error" };
}

export async function exportHtml(title: string, body: string): Promise<ExportResult> {
  try {
    const path = await chooseDestination(title, "html", "HTML");
    if (path === null) return { kind: "cancelled" };
    const document = exportHtmlDocument(title, exportMarkdown(body, vaultImageUrl), KATEX_STYLE);
    return written(path, await commands.exportWrite(path, document));
  } catch (error) {
    console.error("[export] html failed", error);
    return { kind: "error" };
  }
}

function offScreenPage(title: string, body: string): { host: HTMLDivElement; page: HTMLDivElement } {
  const host = document.createElement("div");
  host.setAttribute("style", HOST_STYLE);
  const page = document.createElement("div");
  page.className = "export-prose";
  page.setAttribute("style", PAGE_STYLE);
  page.innerHTML = exportPdfPageContent(title, exportMarkdown(body, vaultImageUrl), KATEX_STYLE);
  host.append(page);
  return { host, page };
}

async function renderPdf(page: HTMLElement): Promise<Uint8Array> {
  const { default: html2pdf } = await import("html2pdf.js");
  const worker = html2pdf().set(PDF_OPTIONS as Parameters<ReturnType<typeof html2pdf>["set"]>[0]).from(page);
  return new Uint8Array((await worker.outputPdf("arraybuffer")) as ArrayBuffer);
}

export async function exportPdf(title: string, body: string): Promise<ExportResult> {
  let path: string | null;
  try {
    path = await chooseDestination(title, "pdf", "PDF");
  } catch (error) {
    console.error("[export] pdf failed", error);
    return { kind: "error" };
  }
  if (path === null) return { kind: "cancelled" };
  let host: HTMLDivElement | undefined;
  try {
    const { host: created, page } = offScreenPage(title, body);
    host = created;
    document.body.append(host);
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    const bytes = await renderPdf(page);
    return written(path, await commands.exportWriteBytes(path, bytesToBase64(bytes)));
  } catch (error) {
    console.error("[export] pdf failed", error);
    return { kind: "error" };
  } finally {
    host?.remove();
  }
}
