// Start-up order and outcomes, dropped files, the new-note flow and the global keys, against stand-in back ends.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCommands } from "../testing/fakeCommands";

const { calls, answers, commands } = fakeCommands();
const handlers = new Map<string, (event: unknown) => void>();
let refuseListen: string | null = null;
vi.mock("@vantorel/core-bindings", () => ({ commands }));
vi.mock("@vantorel/ipc", () => ({
  invoke: async () => null,
  listen: async (event: string, handler: (event: unknown) => void) => {
    calls.push(`listen ${event}`);
    if (event === refuseListen) throw "Command plugin:event|listen not allowed by ACL";
    handlers.set(event, handler);
    return async () => {
      calls.push(`unlisten ${event}`);
      handlers.delete(event);
    };
  },
}));

async function fresh() {
  vi.resetModules();
  return {
    startup: await import("./startup"),
    route: await import("./route"),
    stores: await import("./stores"),
    toasts: await import("../ui/toasts"),
    prefs: await import("./vaultPrefs"),
  };
}

beforeEach(() => {
  calls.length = 0;
  handlers.clear();
  refuseListen = null;
  for (const key of Object.keys(answers)) delete answers[key];
  localStorage.clear();
});

describe("start-up", () => {
  it("subscribes to both outcomes before asking; a vault found open shows the vault route", async () => {
    const m = await fresh();
    answers.vaultStatus = () => ({ status: "ok", data: { vault_path: "/v" } });
    answers.obsidianTemplatesFolder = () => ({ status: "ok", data: "Tpl" });
    await m.startup.startUp();
    expect(calls.slice(0, 3)).toEqual(["listen vault://opened", "listen vault://onboarding", "vaultStatus()"]);
    expect(calls.slice(-2)).toEqual(["listen vault://changed", "listen vault://locks-changed"]);
    expect(calls).not.toContain("vaultAutoOpenPending()");
    for (const reload of ["vaultImageBasenames()", "vaultObsidianConfig()", "obsidianTemplatesFolder()", "vaultLocks()"]) {
      expect(calls).toContain(reload);
    }
    expect(m.route.route().kind).toBe("vault");
    expect(m.stores.vaultPath()).toBe("/v");
    await vi.waitFor(() => expect(localStorage.getItem("vantorel.templates.folder")).toBe("Tpl"));
  });

  it.each([
    ["no vault, nothing pending: onboarding", () => false, "onboarding"],
    ["no vault, auto-open pending: loading", () => true, "loading"],
    ["the pending question fails: onboarding", () => Promise.reject(new Error("bridge")), "onboarding"],
  ])("%s", async (_, pending, kind) => {
    const m = await fresh();
    answers.vaultAutoOpenPending = pending;
    await m.startup.startUp();
    expect(m.route.route().kind).toBe(kind);
  });

  it("while loading, the outcome events decide; later an onboarding event changes nothing", async () => {
    const m = await fresh();
    answers.vaultAutoOpenPending = () => true;
    await m.startup.startUp();
    answers.vaultStatus = () => ({ status: "ok", data: { vault_path: "/late" } });
    handlers.get("vault://opened")!({ payload: null });
    await vi.waitFor(() => expect(m.route.route().kind).toBe("vault"));
    expect(m.stores.vaultPath()).toBe("/late");
    expect(m.stores.refreshCounter()).toBe(1);
    handlers.get("vault://onboarding")!({ payload: null });
    expect(m.route.route().kind).toBe("vault");
  });

  it("changes are counted and refresh; lock changes reload the locks", async () => {
    const m = await fresh();
    await m.startup.startUp();
    const payload = { inserted: ["a.md"], updated: [], deleted: [], renamed: [] };
    handlers.get("vault://changed")!({ payload });
    expect(m.prefs.changeCounter()).toBe(1);
    expect(m.prefs.changePayload()).toEqual(payload);
    calls.length = 0;
    handlers.get("vault://locks-changed")!({ payload: null });
    expect(calls).toEqual(["vaultLocks()"]);
    expect(m.stores.refreshCounter()).toBe(2);
  });

  it("a refused subscription stops start-up there and ends the earlier ones", async () => {
    const m = await fresh();
    refuseListen = "vault://onboarding";
    await expect(m.startup.startUp()).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(calls).toEqual(["listen vault://opened", "listen vault://onboarding", "unlisten vault://opened"]);
  });
});

describe("dropped files and new notes", () => {
  const file = (name: string, text: string) => new File([text], name);

  it("only Markdown files are imported, into the filtered folder; the last one opens", async () => {
    const m = await fresh();
    const drop = await import("./dropImport");
    m.route.showVault();
    m.prefs.setFilterFolder("Inbox");
    let n = 0;
    answers.noteImport = (name: string) =>
      name === "bad.md" ? { status: "error", error: { kind: "Io", message: "<b>x</b>", retriable: false } } : { status: "ok", data: { id: `id-${++n}`, path: name } };
    await drop.importMarkdownFiles([file("x.png", "png"), file("Notes.MD", "# Hi"), file("bad.md", ""), file("b.markdown", "B")]);
    expect(calls).toEqual([`noteImport("Notes.MD","# Hi","Inbox")`, `noteImport("bad.md","","Inbox")`, `noteImport("b.markdown","B","Inbox")`]);
    expect(m.toasts.toasts().map((toast) => [toast.kind, toast.message])).toEqual([["error", "<b>x</b>"]]);
    expect(m.route.route().kind).toBe("editor");
    expect(m.route.activeTab()?.noteId).toBe("id-2");
    expect(m.stores.refreshCounter()).toBe(1);
  });

  it("a drop outside a vault route only suppresses the default", async () => {
    await fresh();
    const drop = await import("./dropImport");
    const files = [file("a.md", "A")];
    const event = { dataTransfer: { files, types: ["Files"] }, preventDefault: vi.fn() } as unknown as DragEvent;
    await drop.onWindowDrop(event);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it("a template makes the note through import with its cursor pending; blank notes go to the folder", async () => {
    const m = await fresh();
    const flow = await import("./newNote");
    const editor = await import("./editorSettings");
    m.route.showVault();
    m.prefs.setFilterFolder("Projects");
    answers.noteImport = () => ({ status: "ok", data: { id: "t1", path: "Projects/Plan.md" } });
    answers.noteCreate = () => ({ status: "ok", data: { id: "b1", path: "Projects/Plan.md" } });
    await flow.createNewNote("Plan", { name: "day", content: "# {{title}}\n{{cursor}}" });
    expect(calls).toEqual([`noteImport("Plan.md","# Plan\\n","Projects")`]);
    expect(editor.takePendingCursor("t1")).toBe(7);
    expect(editor.takeOpenInEdit("t1")).toBe(true);
    expect(m.route.activeTab()?.noteId).toBe("t1");
    calls.length = 0;
    // On the editor route the folder filter does not apply.
    await flow.createNewNote("Plan", null);
    expect(calls).toEqual([`noteCreate("Plan",null)`]);
    m.route.showVault();
    calls.length = 0;
    await flow.createNewNote("Plan", null);
    expect(calls).toEqual([`noteCreate("Plan","Projects/Plan")`]);
  });

  it("a failed creation shows its message and opens nothing", async () => {
    const m = await fresh();
    const flow = await import("./newNote");
    m.route.showVault();
    answers.noteCreate = () => ({ status: "error", error: { kind: "Io", message: "exists", retriable: false } });
    await flow.createNewNote("Plan", null);
    expect(m.toasts.toasts().map((toast) => toast.message)).toEqual(["exists"]);
    expect(m.route.route().kind).toBe("vault");
  });
});

describe("global keys", () => {
  it.each([
    [{ key: "n", ctrlKey: true }, "new-note"],
    [{ key: "N", metaKey: true }, "new-note"],
    [{ key: "k", ctrlKey: true }, "palette"],
    [{ key: "N", ctrlKey: true, shiftKey: true }, null],
    [{ key: "k", ctrlKey: true, altKey: true }, null],
    [{ key: "n" }, null],
    [{ key: "s", ctrlKey: true }, null],
  ])("%j → %s", async (keys, action) => {
    const { globalKeyAction } = await import("./globalKeys");
    expect(globalKeyAction({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...keys })).toBe(action);
  });
});
