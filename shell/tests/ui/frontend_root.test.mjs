// The real page's application root through the window: start-up routes, commands and events,
// theme, toasts and menus, dropped files, the new-note dialog, keys and folder locks.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, writeRecent, workspaceDir, routeKind, policyViolations, startInRememberedVault } from "./support.mjs";
import { KEY, press, screenshot } from "./page_actions.mjs";

const store = (session, expression) => session.execute(`const v = window.__vantorel; return ${expression};`);

async function setTheme(session, mode) {
  await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
}

async function showToastAndMenu(session) {
  await store(session, `v.services.toasts.showToast("Could not save <b>x</b>\\nsecond line", "error", { durationMs: 0 })`);
  await session.execute(`
    const event = new MouseEvent("contextmenu", { clientX: window.innerWidth - 1, clientY: window.innerHeight - 1, cancelable: true });
    window.__vantorel.services.contextMenu.openContextMenu(event, [
      { kind: "item", label: "Rename", onSelect() {} },
      { kind: "item", label: "Unavailable", disabled: true, onSelect() {} },
      { kind: "separator" },
      { kind: "item", label: "Delete", danger: true, onSelect() {} },
    ]);`);
  await sleep(100);
}

test("without a vault: onboarding at once, commands and events, theme, toasts and menus", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start();
    await session.waitReady();
    assert.equal(await routeKind(session), "onboarding");

    assert.deepEqual(await store(session, "v.commands.noteRead('x')"), {
      status: "error",
      error: { kind: "NoVault", message: "no vault is currently open", retriable: false },
    });
    assert.deepEqual(await store(session, "v.commands.vaultStatus()"), { status: "ok", data: null });
    const received = await session.execute(`
      const got = [];
      const stopA = await window.vantorel.listen("test://root", (m) => got.push("a" + m.payload));
      const stopB = await window.vantorel.listen("test://root", (m) => got.push("b" + m.payload));
      await window.vantorel.invoke("plugin:event|emit", { event: "test://root", payload: 1 });
      await new Promise((r) => setTimeout(r, 100));
      await stopA();
      await stopB();
      await window.vantorel.invoke("plugin:event|emit", { event: "test://root", payload: 2 });
      await new Promise((r) => setTimeout(r, 100));
      return got;`);
    assert.deepEqual(received, ["a1", "b1"]);

    // Mod+N does nothing on onboarding.
    await press(session, [KEY.control], ["n"]);
    assert.equal(await store(session, "v.stores.dialogs.newNoteDialog().open"), false);

    // The theme button: auto → light → dark → auto, on <html> and in storage.
    const surface = "getComputedStyle(document.documentElement).getPropertyValue('--color-surface').trim()";
    const steps = [];
    for (let i = 0; i < 3; i++) {
      await session.execute("document.querySelector('.vt-theme-button').click()");
      steps.push(await session.execute(`return [document.documentElement.className, localStorage.getItem('vantorel.theme'), ${surface}]`));
    }
    assert.deepEqual(steps, [
      ["light", "light", "#fff"],
      ["dark", "dark", "#0d0d10"],
      ["", "auto", "#fff"],
    ]);

    for (const mode of ["light", "dark"]) {
      await setTheme(session, mode);
      await showToastAndMenu(session);
      await screenshot(session, `onboarding-toast-menu-${mode}`);
      await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
      await store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
    }

    // A menu opened in the bottom-right corner is moved 8 px inside; a toast shows markup as text.
    await showToastAndMenu(session);
    const placed = await session.execute(`
      const r = document.querySelector(".vt-context-menu").getBoundingClientRect();
      return { right: window.innerWidth - r.right, bottom: window.innerHeight - r.bottom };`);
    assert.ok(placed.right >= 8 && placed.bottom >= 8, JSON.stringify(placed));
    const toast = await session.execute(`
      const message = document.querySelector(".vt-toast-message");
      return { text: message.textContent, markup: message.querySelectorAll("b").length };`);
    assert.deepEqual(toast, { text: "Could not save <b>x</b>\nsecond line", markup: 0 });
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("a remembered vault: vault route, dropped files, new notes, keys and folder locks", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "Root Vault");
    mkdirSync(join(vault, "Projects"), { recursive: true });
    mkdirSync(join(vault, "Projects-old"));
    mkdirSync(join(vault, "Other"));
    writeFileSync(join(vault, "Projects", "a.md"), "# A\n");
    writeFileSync(join(vault, "Projects-old", "c.md"), "# C\n");
    writeFileSync(join(vault, "Other", "o.md"), "# O\n");
    mkdirSync(join(vault, "templates"));
    writeFileSync(join(vault, "templates", "Daily.md"), "# {{title}}\n\n{{cursor}}");
    const { session } = await startInRememberedVault(desktop, vault);
    const status = (await session.invoke("vault_status")).value;
    assert.equal(status.vault_path, realpathSync(vault));
    assert.equal(await store(session, "v.stores.stores.vaultPath()"), status.vault_path);

    // Dropping an image and a Markdown file imports the Markdown file only, and opens it.
    await session.execute(`
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([137, 80, 78, 71])], "x.png", { type: "image/png" }));
      data.items.add(new File(["# Hi"], "Notes.MD"));
      document.body.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true }));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));`);
    await waitFor(async () => (await routeKind(session)) === "editor", 5000, "dropped note not opened");
    const droppedId = await store(session, "v.stores.route.activeTab().noteId");
    const dropped = (await session.invoke("note_read", { id: droppedId })).value;
    assert.equal(dropped.body, "# Hi");
    assert.equal(readFileSync(join(vault, dropped.path), "utf8"), "# Hi");
    assert.equal((await session.invoke("vault_status")).value.note_count, 5);
    assert.equal(existsSync(join(vault, "x.png")), false);

    // Keys that are not ours do nothing; Mod+K sets the palette flag; Mod+N opens the dialog.
    await press(session, [KEY.control, KEY.shift], ["n"]);
    await press(session, [KEY.alt, KEY.control], ["k"]);
    assert.deepEqual(await store(session, "[v.stores.dialogs.newNoteDialog().open, v.stores.dialogs.paletteOpen()]"), [false, false]);
    await press(session, [KEY.control], ["k"]);
    assert.equal(await store(session, "v.stores.dialogs.paletteOpen()"), true);
    await store(session, "v.stores.dialogs.setPaletteOpen(false)");

    for (const mode of ["light", "dark"]) {
      await setTheme(session, mode);
      await store(session, "v.stores.route.showVault()");
      await store(session, "v.stores.vaultPrefs.setFilterFolder('Projects')");
      await screenshot(session, `vault-header-${mode}`);
      await press(session, [KEY.control], ["n"]);
      await press(session, [], [..."Weekly plan"]);
      // The templates of the vault's templates folder are offered after the blank note.
      assert.deepEqual(await session.execute("return Array.from(document.querySelectorAll('.vt-new-note-template option'), (o) => o.textContent)"),
                       ["Blank note", "Daily"]);
      await screenshot(session, `vault-new-note-${mode}`);
      await session.execute("document.querySelector('.vt-new-note-backdrop').click()");
      assert.equal(await store(session, "v.stores.dialogs.newNoteDialog().open"), false);
    }
    await store(session, "v.stores.vaultPrefs.setFilterFolder(null)");
    await setTheme(session, "light");

    await press(session, [KEY.control], ["n"]);
    assert.equal(await session.execute("return document.activeElement.classList.contains('vt-new-note-title')"), true);
    assert.equal(await session.execute("return document.querySelector('.vt-new-note-confirm').disabled"), true);
    await press(session, [], ["P", "l", "a", "n", KEY.enter]);
    await waitFor(async () => existsSync(join(vault, "Plan.md")), 5000, "Plan.md not created");
    await waitFor(async () => (await store(session, "v.stores.route.activeTab().noteId")) !== droppedId, 5000, "Plan not opened");
    const planId = await store(session, "v.stores.route.activeTab().noteId");
    assert.equal((await session.invoke("note_read", { id: planId })).value.path, "Plan.md");
    assert.equal(await routeKind(session), "editor");

    // A folder locked through the lock store: row, shared state file, hidden notes.
    const notes = (await session.invoke("notes_list", { sort: "TitleAsc", limit: 0, offset: 0 })).value;
    const idOf = (path) => notes.find((note) => note.path === path).id;
    await store(session, "v.stores.locks.toggleFolderLock('Projects')");
    assert.deepEqual((await session.invoke("vault_locks")).value.folder_paths, ["Projects"]);
    const statePath = join(vault, ".vantorel", "state.json");
    const state = JSON.parse(readFileSync(statePath, "utf8"));
    assert.equal(state.folders.Projects.locked, true);
    assert.deepEqual(
      await store(session, `[v.stores.locks.isNoteHidden(${JSON.stringify(idOf("Projects/a.md"))}, "Projects/a.md"),
                             v.stores.locks.isNoteHidden(${JSON.stringify(idOf("Projects-old/c.md"))}, "Projects-old/c.md")]`),
      [true, false],
    );

    // A lock written into the shared state file from outside reaches the store.
    state.folders.Other = { locked: true, ts: state.folders.Projects.ts + 1000 };
    writeFileSync(statePath, JSON.stringify(state, null, 2));
    await waitFor(async () => await store(session, "v.stores.locks.isFolderLocked('Other')"), 31000, "outside lock not seen");
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("a remembered vault of a newer schema: onboarding within 3 s", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "newer");
    mkdirSync(vault);
    writeRecent(desktop.home, vault);
    const workspace = workspaceDir(desktop.home, realpathSync(vault));
    mkdirSync(workspace, { recursive: true });
    writeFileSync(join(workspace, "workspace.toml"),
      `schema_version = 2\nvault_path = "${realpathSync(vault)}"\ncreated_at = 1\nlast_mounted_at = 1\n`);
    const started = Date.now();
    const { session } = await desktop.start();
    await session.waitReady();
    await waitFor(async () => (await routeKind(session)) === "onboarding", Math.max(0, 3000 - (Date.now() - started)) + 1,
                  "onboarding not shown within 3 s");
    assert.deepEqual(await policyViolations(session), []);
  });
});
