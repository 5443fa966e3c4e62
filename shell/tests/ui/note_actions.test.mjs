// Note and folder actions through the window, checked on disk and in the vault's database:
// folder delete, put back, drag moves, a rename onto a taken path, deleting the open note,
// the trash following refreshes, empty trash, and a title holding markup.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, policyViolations } from "./support.mjs";
import {
  openFixtureVault, store, sql, noteId, dropNote, rightClick, menuLabels, chooseMenuItem,
  dialogState, typeInPrompt, confirmDialog, cancelDialog, toastMessages, screenshot,
} from "./frame_support.mjs";

const MARKUP = "<img src=x onerror=alert(1)> $&";
const trashFiles = (vault) => (existsSync(join(vault, ".trash")) ? readdirSync(join(vault, ".trash"), { recursive: true }) : []);

test("folder delete and put back, drag moves, rename conflicts, deleting the open note", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault, db } = await openFixtureVault(desktop, {
      "Projects/a.md": "# Alpha\n",
      "Projects/b.md": "# Beta\n",
      "Projects.md": "# Projects overview\n",
      "c.md": "# Gamma\n",
    });

    // Delete folder from the folder's menu: the message counts its notes; both go to the trash.
    await rightClick(session, '.vt-folder-row[data-path="Projects"]');
    assert.deepEqual(await menuLabels(session), ["New Sub-folder…", "Lock folder", "Rename folder…", "Delete folder"]);
    await chooseMenuItem(session, "Delete folder");
    assert.deepEqual(await dialogState(session), {
      title: "Move folder to Trash",
      message: "Move folder “Projects” and the 2 note(s) inside to Trash?",
      value: null,
      markup: 0,
    });
    await confirmDialog(session);
    await waitFor(async () => !existsSync(join(vault, "Projects", "a.md")), 5000, "folder not deleted");
    assert.equal(existsSync(join(vault, "Projects", "b.md")), false);
    assert.equal(trashFiles(vault).filter((f) => f.endsWith(".md")).length, 2);
    assert.equal(readFileSync(join(vault, "Projects.md"), "utf8"), "# Projects overview\n");
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-trash .vt-sidebar-count').textContent")) === "2", 5000, "trash count");

    // The trash view: put back both; the files return and the rows are live again.
    await session.execute("document.querySelector('.vt-trash').click()");
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.vt-trash-row').length")) === 2, 5000, "trash rows");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(200);
      await screenshot(session, `trash-${mode}`);
    }
    await store(session, "v.stores.theme.setThemeMode('light')");
    for (let i = 0; i < 2; i++) {
      const before = await session.execute("return document.querySelectorAll('.vt-trash-row').length");
      await session.execute("document.querySelector('.vt-trash-restore').click()");
      await waitFor(async () => (await session.execute("return document.querySelectorAll('.vt-trash-row').length")) === before - 1, 5000, "not put back");
    }
    assert.equal(await session.execute("return document.querySelector('.vt-trash-empty')?.textContent"), "Trash is empty");
    assert.ok(existsSync(join(vault, "Projects", "a.md")) && existsSync(join(vault, "Projects", "b.md")));
    assert.deepEqual(sql(db, "SELECT path FROM notes WHERE deleted_at IS NOT NULL"), []);

    // Dragging Projects/a.md onto its own folder sends nothing; onto "All Notes" moves it, keeping its id.
    await session.execute("document.querySelector('.vt-all-notes').click()");
    const a = await noteId(session, "Projects/a.md");
    const payload = JSON.stringify({ id: a, path: "Projects/a.md" });
    assert.equal(await dropNote(session, '.vt-folder-row[data-path="Projects"]', payload), true);
    await sleep(500);
    assert.ok(existsSync(join(vault, "Projects", "a.md")));
    assert.deepEqual(await toastMessages(session), []);
    // Data of another kind under the note type drops nothing.
    for (const junk of ["not json", "null", '["x"]', '{"id":1,"path":"Projects/a.md"}']) {
      await dropNote(session, ".vt-all-notes", junk);
    }
    await sleep(300);
    assert.ok(existsSync(join(vault, "Projects", "a.md")));
    assert.equal(await dropNote(session, ".vt-all-notes", payload), true);
    await waitFor(async () => existsSync(join(vault, "a.md")), 5000, "a.md not moved");
    assert.equal(existsSync(join(vault, "Projects", "a.md")), false);
    // The row follows the file within the same command, a moment later.
    await waitFor(async () => sql(db, `SELECT path FROM notes WHERE id = '${a}'`)[0]?.path === "a.md", 5000, "row not moved");
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-folder-row[data-path=\"Projects\"] .vt-folder-count').textContent")) === "1", 5000, "folder count");

    // Renaming onto a taken path: the back end's message, both files intact.
    const c = await noteId(session, "c.md");
    await store(session, `v.services.actionRequests.requestRenameNote(${JSON.stringify(c)}, "c.md")`);
    assert.deepEqual(await dialogState(session), { title: "Rename note", message: null, value: "c.md", markup: 0 });
    await typeInPrompt(session, "a.md");
    await confirmDialog(session);
    await waitFor(async () => (await toastMessages(session)).includes("'a.md' already exists"), 5000, "no conflict toast");
    assert.equal(readFileSync(join(vault, "a.md"), "utf8"), "# Alpha\n");
    assert.equal(readFileSync(join(vault, "c.md"), "utf8"), "# Gamma\n");
    assert.equal(await dialogState(session), null);

    // A new sub-folder: the typed name trimmed, under the folder.
    await rightClick(session, '.vt-folder-row[data-path="Projects"]');
    await chooseMenuItem(session, "New Sub-folder…");
    await typeInPrompt(session, "  sub  ");
    await confirmDialog(session);
    await waitFor(async () => existsSync(join(vault, "Projects", "sub")), 5000, "sub-folder not created");

    // Deleting the note open in the only tab closes it and shows the vault view.
    await store(session, `v.stores.route.openNote(${JSON.stringify(c)})`);
    assert.equal(await routeKind(session), "editor");
    await store(session, `v.services.actionRequests.requestDeleteNote(${JSON.stringify(c)}, "Gamma")`);
    assert.equal((await dialogState(session)).message, "Move “Gamma” to Trash?");
    await confirmDialog(session);
    await waitFor(async () => (await routeKind(session)) === "vault", 5000, "vault route not shown");
    assert.deepEqual(await store(session, "v.stores.route.tabs()"), []);
    assert.equal(existsSync(join(vault, "c.md")), false);
    assert.equal(sql(db, `SELECT deleted_at IS NOT NULL AS trashed FROM notes WHERE id = '${c}'`)[0].trashed, 1);
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("a title with markup; the trash follows refreshes; empty trash", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault, db } = await openFixtureVault(desktop, {
      "t1.md": "# One\n",
      "t2.md": "# Two\n",
      "t3.md": "# Three\n",
      "Solo/s.md": "# Solo note\n",
      [`${MARKUP}.md`]: "Links to [[t1]].\n",
    });

    // A title holding markup and "$&" shows as typed in its tab, the inspector, the note menu and
    // its dialogs. Titles are file names here, and "/" cannot be in one: an element without it.
    const m = await noteId(session, `${MARKUP}.md`);
    await store(session, `v.stores.route.openNote(${JSON.stringify(m)})`);
    const label = () =>
      session.execute("const label = document.querySelector('.vt-tab-label'); return [label.textContent, label.querySelectorAll('*').length]");
    await waitFor(async () => (await label())[0] === MARKUP, 5000, "tab label");
    assert.deepEqual(await label(), [MARKUP, 0]);
    await store(session, `v.stores.route.openNoteInNewTab(${JSON.stringify(await noteId(session, "t1.md"))})`);
    const entry = ".vt-inspector-backlinks .vt-inspector-note";
    await waitFor(async () => (await session.execute(`return document.querySelector("${entry} .vt-inspector-note-title")?.textContent`)) === MARKUP, 5000, "backlink entry");
    assert.equal(await session.execute(`return document.querySelector("${entry}").querySelectorAll("img").length`), 0);
    await rightClick(session, entry);
    await chooseMenuItem(session, "Rename…");
    assert.equal((await dialogState(session)).value, `${MARKUP}.md`);
    await cancelDialog(session);
    await rightClick(session, entry);
    await chooseMenuItem(session, "Delete");
    assert.deepEqual(await dialogState(session), {
      title: "Move to Trash",
      message: `Move “${MARKUP}” to Trash?`,
      value: null,
      markup: 0,
    });
    assert.equal(await session.execute("return document.querySelectorAll('img').length"), 0);
    await cancelDialog(session);
    assert.equal(existsSync(join(vault, `${MARKUP}.md`)), true);
    await store(session, "v.stores.route.clearTabs()");
    await store(session, "v.stores.route.showVault()");

    // Three trashed: "Empty trash" counts 3.
    for (const path of ["t1.md", "t2.md", "t3.md"]) {
      assert.equal((await session.invoke("note_delete", { id: await noteId(session, path) })).ok, true);
    }
    await session.execute("document.querySelector('.vt-trash').click()");
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.vt-trash-row').length")) === 3, 5000, "trash rows");
    await session.execute("document.querySelector('.vt-empty-trash').click()");
    assert.deepEqual(await dialogState(session), {
      title: "Empty trash",
      message: "All 3 note(s) in trash will be permanently deleted. This cannot be undone.",
      value: null,
      markup: 0,
    });
    await cancelDialog(session);

    // Deleting a one-note folder from the sidebar while the trash shows adds its note.
    await rightClick(session, '.vt-folder-row[data-path="Solo"]');
    await chooseMenuItem(session, "Delete folder");
    assert.equal((await dialogState(session)).message, "Move folder “Solo” and the 1 note(s) inside to Trash?");
    await confirmDialog(session);
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.vt-trash-row').length")) === 4, 5000, "trash not reloaded");
    assert.equal(await session.execute("return document.querySelector('.vt-trash-count').textContent"), "4");
    await session.execute("document.querySelector('.vt-empty-trash').click()");
    assert.equal((await dialogState(session)).message, "All 4 note(s) in trash will be permanently deleted. This cannot be undone.");
    await confirmDialog(session);
    await waitFor(async () => (await session.execute("return !!document.querySelector('.vt-trash-empty')")), 5000, "trash not emptied");
    assert.deepEqual(sql(db, "SELECT id FROM notes WHERE deleted_at IS NOT NULL"), []);
    assert.deepEqual(trashFiles(vault).filter((f) => f.endsWith(".md")), []);
    for (const path of ["t1.md", "t2.md", "t3.md", "Solo/s.md"]) assert.equal(existsSync(join(vault, path)), false);
    assert.equal(existsSync(join(vault, `${MARKUP}.md`)), true);
    assert.deepEqual(await policyViolations(session), []);
  });
});
