// Settings read from local storage at start, the lock store's hiding rule and template expansion.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { isNoteHiddenIn } from "./locks";
import { expandTemplate, normaliseTemplatesFolder, readTemplatesFolder } from "./templates";

vi.mock("@vantorel/core-bindings", () => ({ commands: {} }));

describe("settings kept in local storage", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it("unknown or legacy values read as the defaults", async () => {
    localStorage.setItem("vantorel.vault.view", "grid");
    localStorage.setItem("vantorel.vault.sort", "Random");
    localStorage.setItem("vantorel.editor.lineNumbers", "0");
    localStorage.setItem("vantorel.editor.mode", "READ");
    const prefs = await import("./vaultPrefs");
    const editor = await import("./editorSettings");
    expect([prefs.vaultView(), prefs.vaultSort(), prefs.vaultDensity()]).toEqual(["card", "UpdatedDesc", "comfortable"]);
    expect(editor.lineNumbers()).toBe(true);
    expect(editor.editorMode()).toBe("edit");
  });

  it("stored choices are read back and setters write them", async () => {
    localStorage.setItem("vantorel.vault.view", "timeline");
    localStorage.setItem("vantorel.editor.lineNumbers", "false");
    localStorage.setItem("vantorel.editor.mode", "read");
    const prefs = await import("./vaultPrefs");
    const editor = await import("./editorSettings");
    expect(prefs.vaultView()).toBe("timeline");
    expect(editor.lineNumbers()).toBe(false);
    expect(editor.editorMode()).toBe("read");
    prefs.setVaultDensity("compact");
    editor.setLineNumbers(true);
    editor.setEditorModeUnstored("edit");
    expect(localStorage.getItem("vantorel.vault.density")).toBe("compact");
    expect(localStorage.getItem("vantorel.editor.lineNumbers")).toBe("true");
    expect(localStorage.getItem("vantorel.editor.mode")).toBe("read");
  });

  it.each([
    [" /Templates/ ", "Templates"],
    ["//a/b//", "a/b"],
    ["   ", "templates"],
    ["/", "templates"],
  ])("templates folder %j is kept as %j", async (value, kept) => {
    const templates = await import("./templates");
    templates.setTemplatesFolder(value);
    expect(templates.templatesFolder()).toBe(kept);
    expect(localStorage.getItem("vantorel.templates.folder")).toBe(kept);
    expect(normaliseTemplatesFolder(value)).toBe(kept);
  });

  it("the stored templates folder is read trimmed, blank as the default", () => {
    expect(readTemplatesFolder(null)).toBe("templates");
    expect(readTemplatesFolder("  ")).toBe("templates");
    expect(readTemplatesFolder(" Notes/tpl ")).toBe("Notes/tpl");
  });

  it("the filter keeps at most one field; the onboarding mark is written once finished", async () => {
    const prefs = await import("./vaultPrefs");
    prefs.setFilterTag("x");
    prefs.setFilterFolder("Projects");
    expect(prefs.vaultFilter()).toEqual({ folder: "Projects", tag: null, trash: false, starred: false });
    prefs.setFilterStarred(true);
    expect(prefs.vaultFilter()).toEqual({ folder: null, tag: null, trash: false, starred: true });
    prefs.setFilterTrash(false);
    expect(prefs.filterStarred()).toBe(true);
    const stores = await import("./stores");
    expect(stores.isOnboarded()).toBe(false);
    stores.showMcpStep();
    stores.finishMcpStep();
    expect([stores.isOnboarded(), stores.mcpStepShown()]).toEqual([true, false]);
  });
});

describe("locks", () => {
  const locks = { noteIds: new Set(["n-locked"]), folderPaths: ["Projects", "Deep/Inner"] };
  it.each([
    ["n1", "Projects/a.md", true],
    ["n1", "Projects/sub/b.md", true],
    ["n1", "Projects-old/c.md", false],
    ["n1", "Projects.md", false],
    ["n1", "Deep/Inner/x.md", true],
    ["n1", "Deep/x.md", false],
    ["n-locked", "free.md", true],
  ])("%s at %s hidden: %s", (id, path, hidden) => {
    expect(isNoteHiddenIn(locks, id, path)).toBe(hidden);
  });
});

describe("template expansion", () => {
  const now = new Date(2024, 2, 5, 7, 8, 9);
  it.each([
    ["{{date:DD/MM/YYYY HH:mm:ss}}", "05/03/2024 07:08:09", null],
    ["{{date}} {{time}}", "2024-03-05 07:08", null],
    ["{{date:   }}", "2024-03-05", null],
    ["{{date:}}", "{{date:}}", null],
    ["{{date:MMM}}", "03M", null],
    ["{{ DATE: YYYY }}", "2024", null],
    ["{{ date : YYYY }}", "{{ date : YYYY }}", null],
    ["# {{ TITLE }}\n{{cursor}}", "# Plan\n", 7],
    ["{title} {{title}}", "{title} Plan", null],
    ["a{{cursor}}b{{ Cursor }}c", "abc", 1],
  ])("%j", (template, content, cursor) => {
    expect(expandTemplate(template, { title: "Plan" }, now)).toEqual({ content, cursor });
  });

  it("the title is inserted as typed, replacement patterns included", () => {
    expect(expandTemplate("# {{title}} {{title}}", { title: "$& $1 $$" }, now).content).toBe("# $& $1 $$ $& $1 $$");
  });

  it("the cursor counts UTF-16 units after the title is in", () => {
    expect(expandTemplate("{{title}}{{cursor}}", { title: "😀é" }, now).cursor).toBe(3);
  });
});
