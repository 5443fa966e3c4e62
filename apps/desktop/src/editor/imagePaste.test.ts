import { afterEach, describe, expect, it, vi } from "vitest";
import type { EditorContext } from "./context";
import { attachmentName, bytesToBase64, extensionForMime, pastedImageName } from "./imagePaste";
import { createNoteEditor, type NoteEditor } from "./noteEditor";

describe("attachment names", () => {
  it.each([
    ["image/png", "png"],
    ["image/svg+xml", "svg"],
    ["image/JPEG", "jpeg"],
    ["image/", "png"],
    ["", "png"],
  ])("%j gives the extension %j", (mime, ext) => expect(extensionForMime(mime)).toBe(ext));

  it("names a generic or nameless image by the local time", () => {
    const at = new Date(2026, 1, 3, 14, 5, 9);
    expect(pastedImageName(at, "png")).toBe("Pasted image 20260203140509.png");
    expect(attachmentName({ name: "image.png" }, "png", at)).toBe("Pasted image 20260203140509.png");
    expect(attachmentName({ name: " " }, "svg", at)).toBe("Pasted image 20260203140509.svg");
    expect(attachmentName({ name: "cat.jpg" }, "jpeg", at)).toBe("cat.jpg");
  });

  it("encodes bytes longer than one chunk as standard base64", () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
});

function dataTransfer(files: File[]): DataTransfer {
  const items = files.map((file) => ({ kind: "file", type: file.type, getAsFile: () => file }));
  return { items, files, getData: () => "", types: ["Files"] } as unknown as DataTransfer;
}

describe("paste and drop in the editor", () => {
  let editor: NoteEditor | undefined;
  afterEach(() => editor?.destroy());

  function mount(doc: string) {
    const saved: Array<[string | null, string, string | null, string]> = [];
    const reloads = vi.fn();
    const context: EditorContext = {
      notePath: () => "a/b/c.md",
      resolveImageUrl: () => null,
      wikilinkCandidates: () => [],
      attachmentSave: async (notePath, filename, ext, b64) => {
        saved.push([notePath, filename, ext, b64]);
        return filename.startsWith("bad")
          ? { status: "error", error: { kind: "Io", message: "no", retriable: false } }
          : { status: "ok", data: `a/b/${filename}` };
      },
      reloadImageNames: reloads,
    };
    const host = document.createElement("div");
    document.body.append(host);
    editor = createNoteEditor(host, {
      doc, isDark: false, lineNumbers: true, searchPhrases: {}, context,
      onChange: () => {}, onSave: () => {}, onWikilinkOpen: () => {},
    });
    return { saved, reloads, view: editor.view };
  }

  const fire = (view: NoteEditor["view"], type: string, files: File[]) => {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, type === "paste" ? "clipboardData" : "dataTransfer", { value: dataTransfer(files) });
    view.contentDOM.dispatchEvent(event);
    return event;
  };

  it("saves pasted images beside the note, one after the other, and embeds each", async () => {
    const { saved, reloads, view } = mount("x");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const png = new File([new Uint8Array([137, 80, 78, 71])], "image.png", { type: "image/png" });
    const svg = new File(["<svg/>"], "", { type: "image/svg+xml" });
    const bad = new File(["z"], "bad.gif", { type: "image/gif" });
    const event = fire(view, "paste", [png, bad, svg]);
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(saved).toHaveLength(3));
    await vi.waitFor(() => expect(view.state.doc.toString()).toMatch(/svg\]\]x$/));
    expect(saved[0]).toEqual(["a/b/c.md", expect.stringMatching(/^Pasted image \d{14}\.png$/), "png", "iVBORw=="]);
    expect(saved[2][1]).toMatch(/^Pasted image \d{14}\.svg$/);
    expect(view.state.doc.toString()).toMatch(/^!\[\[Pasted image \d{14}\.png\]\]!\[\[Pasted image \d{14}\.svg\]\]x$/);
    expect(reloads).toHaveBeenCalledTimes(2);
    expect(errors).toHaveBeenCalledWith("attachment_save failed", expect.objectContaining({ message: "no" }));
    errors.mockRestore();
  });

  it("inserts no dropped Markdown file and lets the drop reach the window", async () => {
    const { saved, view } = mount("body");
    const seen = vi.fn();
    window.addEventListener("drop", seen);
    const event = fire(view, "drop", [new File(["# imported"], "x.md", { type: "text/markdown" })]);
    window.removeEventListener("drop", seen);
    await new Promise((r) => setTimeout(r, 20));
    expect(view.state.doc.toString()).toBe("body");
    expect(saved).toHaveLength(0);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
  });
});
