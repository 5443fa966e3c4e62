// Pasted and dropped images saved as attachments of the note and embedded where the cursor is.
import { EditorView } from "@codemirror/view";
import type { EditorContext } from "./context";

const CHUNK = 32768;
const MARKDOWN_FILE = /\.(md|markdown)$/i;

/** The extension for a MIME type: its subtype without any "+suffix" ("image/svg+xml" → "svg"). */
export function extensionForMime(type: string): string {
  const subtype = type.split("/")[1]?.split("+")[0]?.toLowerCase() ?? "";
  return subtype || "png";
}

const pad = (n: number) => String(n).padStart(2, "0");

export function pastedImageName(now: Date, ext: string): string {
  const stamp =
    String(now.getFullYear()).padStart(4, "0") +
    pad(now.getMonth() + 1) +
    pad(now.getDate()) +
    pad(now.getHours()) +
    pad(now.getMinutes()) +
    pad(now.getSeconds());
  return `Pasted image ${stamp}.${ext}`;
}

/** A file keeps its own name unless it has none or is the generic "image.png" of a screenshot. */
export function attachmentName(file: { name: string }, ext: string, now: Date): string {
  return file.name.trim() !== "" && file.name !== "image.png" ? file.name : pastedImageName(now, ext);
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

function imageFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file" || !item.type.startsWith("image/")) continue;
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return files;
}

function insertAtCursor(view: EditorView, text: string): void {
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length } });
}

async function upload(view: EditorView, ctx: EditorContext, files: File[]): Promise<void> {
  for (const file of files) {
    try {
      const ext = extensionForMime(file.type);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const notePath = ctx.notePath();
      const saved = await ctx.attachmentSave(notePath || null, attachmentName(file, ext, new Date()), ext, bytesToBase64(bytes));
      if (saved.status !== "ok") {
        console.error("attachment_save failed", saved.error);
        continue;
      }
      insertAtCursor(view, `![[${saved.data.split("/").pop()}]]`);
      void ctx.reloadImageNames();
    } catch (err) {
      console.error("paste/drop image failed", err);
    }
  }
}

/** Reads dropped files as text like the editor's own drop does, leaving Markdown files to the window's import. */
function dropTextFiles(view: EditorView, event: DragEvent, files: File[]): void {
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY }, false);
  void Promise.all(files.map((f) => f.text().catch(() => null))).then((texts) => {
    const text = texts.filter((t): t is string => t !== null && !/[\x00-\x08\x0e-\x1f]{2}/.test(t)).join(view.state.lineBreak);
    if (!text) return;
    view.dispatch({ changes: { from: pos, insert: text }, selection: { anchor: pos, head: pos + text.length }, userEvent: "input.drop" });
  });
}

export function imagePasteHandlers(ctx: EditorContext) {
  return EditorView.domEventHandlers({
    paste(event, view) {
      const files = imageFiles(event.clipboardData);
      if (files.length === 0) return false;
      event.preventDefault();
      void upload(view, ctx, files);
      return true;
    },
    drop(event, view) {
      const files = imageFiles(event.dataTransfer);
      if (files.length > 0) {
        event.preventDefault();
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos !== null) view.dispatch({ selection: { anchor: pos } });
        void upload(view, ctx, files);
        return true;
      }
      // Markdown files dropped here are imported as notes by the window; none of them goes into this text.
      const dropped = Array.from(event.dataTransfer?.files ?? []);
      if (!dropped.some((f) => MARKDOWN_FILE.test(f.name))) return false;
      dropTextFiles(view, event, dropped.filter((f) => !MARKDOWN_FILE.test(f.name)));
      return true;
    },
    dragover(event) {
      const items = Array.from(event.dataTransfer?.items ?? []);
      if (items.some((item) => item.kind === "file" && item.type.startsWith("image/"))) event.preventDefault();
      return false;
    },
  });
}
