// The note drag payload reader, the paths the actions compute, and moves that send nothing when unchanged.
import { afterEach, describe, expect, it, vi } from "vitest";
import { parseNoteDragPayload, readNoteDragPayload, carriesNoteDrag, startNoteDrag, NOTE_DRAG_TYPE } from "./noteDrag";
import { absoluteNotePath, childFolderPath, pathInFolder } from "./notePaths";

describe("note drag payload", () => {
  it.each([
    ["a note", '{"id":"n1","path":"a/b.md"}', { id: "n1", path: "a/b.md" }],
    ["extra keys are dropped", '{"id":"n1","path":"b.md","x":1}', { id: "n1", path: "b.md" }],
    ["empty", "", null],
    ["not JSON", "{id: n1}", null],
    ["JSON null", "null", null],
    ["a string", '"n1"', null],
    ["an array", '["n1","a.md"]', null],
    ["a number id", '{"id":1,"path":"a.md"}', null],
    ["no path", '{"id":"n1"}', null],
  ])("%s", (_, text, expected) => {
    expect(parseNoteDragPayload(text)).toEqual(expected);
  });

  it("reads from drag data, and tells the type from the type list alone", () => {
    const data = { types: [NOTE_DRAG_TYPE], getData: (type: string) => (type === NOTE_DRAG_TYPE ? "[1]" : "") };
    expect(carriesNoteDrag(data as unknown as DataTransfer)).toBe(true);
    expect(readNoteDragPayload(data as unknown as DataTransfer)).toBeNull();
    expect(carriesNoteDrag({ types: ["Files"] } as unknown as DataTransfer)).toBe(false);
    expect(carriesNoteDrag(null)).toBe(false);
  });

  it("starting a drag writes the payload and shows the label until the drag ends", () => {
    const set: Record<string, string> = {};
    const data = {
      effectAllowed: "none",
      setData: (type: string, value: string) => (set[type] = value),
      setDragImage: vi.fn(),
    };
    startNoteDrag(data as unknown as DataTransfer, { id: "n1", path: "a/<b>.md" }, "");
    expect(JSON.parse(set[NOTE_DRAG_TYPE])).toEqual({ id: "n1", path: "a/<b>.md" });
    expect(data.effectAllowed).toBe("copyMove");
    const image = document.querySelector(".vt-drag-image") as HTMLElement;
    expect(image.textContent).toBe("a/<b>.md");
    expect(image.children.length).toBe(0);
    expect(image.style.left).toBe("-1000px");
    expect(data.setDragImage).toHaveBeenCalledWith(image, -12, -12);
    document.dispatchEvent(new Event("dragend"));
    expect(document.querySelector(".vt-drag-image")).toBeNull();
  });
});

describe("note paths", () => {
  it.each([
    ["/home/me/Vault", "a/b.md", "/home/me/Vault/a/b.md"],
    ["/home/me/Vault//", "/a.md", "/home/me/Vault/a.md"],
    ["/home/me/back\\slash", "n\\x.md", "/home/me/back\\slash/n\\x.md"],
  ])("absolute path of %s + %s", (vault, note, expected) => {
    expect(absoluteNotePath(vault, note)).toBe(expected);
  });

  it.each([
    ["Projects/a.md", "", "a.md"],
    ["Projects/a.md", "Archive", "Archive/a.md"],
    ["a.md", "Projects", "Projects/a.md"],
  ])("%s into '%s'", (path, folder, expected) => {
    expect(pathInFolder(path, folder)).toBe(expected);
  });

  it("new folders under a parent or at the root", () => {
    expect(childFolderPath("Projects", "sub")).toBe("Projects/sub");
    expect(childFolderPath("", "sub")).toBe("sub");
  });
});

describe("move note to folder", () => {
  afterEach(() => vi.resetModules());

  it("sends nothing when the folder is the note's own, renames otherwise", async () => {
    const noteRename = vi.fn(async () => ({ status: "ok" as const, data: "a.md" }));
    vi.doMock("@vantorel/core-bindings", () => ({ commands: { noteRename } }));
    const { moveNoteToFolder } = await import("./noteActions");
    expect(await moveNoteToFolder({ id: "n1", path: "Projects/a.md" }, "Projects")).toBe(false);
    expect(noteRename).not.toHaveBeenCalled();
    expect(await moveNoteToFolder({ id: "n1", path: "Projects/a.md" }, "")).toBe(true);
    expect(noteRename).toHaveBeenCalledWith("n1", "a.md");
  });

  it("an error result is a toast with the message and false", async () => {
    const noteRename = vi.fn(async () => ({
      status: "error" as const,
      error: { kind: "Conflict", message: "'a.md' already exists", retriable: false },
    }));
    vi.doMock("@vantorel/core-bindings", () => ({ commands: { noteRename } }));
    const { renameNote } = await import("./noteActions");
    const { toasts } = await import("../ui/toasts");
    expect(await renameNote("n1", "a.md")).toBe(false);
    expect(toasts().map((toast) => [toast.kind, toast.message])).toEqual([["error", "'a.md' already exists"]]);
  });
});
