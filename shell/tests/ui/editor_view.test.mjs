// The editor view through the window, checked on disk and in the vault's database: autosave timing,
// switching notes right after typing, outside edits with and without local edits, starring while
// typing, a failing final save, title renames, breadcrumb, statistics, links to missing notes,
// delete from the note menu, a note deleted on disk; screenshots light and dark.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, policyViolations } from "./support.mjs";
import { openFixtureVault, store, sql, noteId, chooseMenuItem, dialogState, confirmDialog, toastMessages, screenshot } from "./frame_support.mjs";

const CTRL = "\uE009";
const END = "\uE010";
const INVALID_NAME = 'A note name can\'t contain: \\ / : * ? " < > |';

const mtime = (file) => statSync(file).mtimeMs;
const read = (file) => readFileSync(file, "utf8");

async function keys(session, ...sequence) {
  const actions = [];
  for (const step of sequence) {
    if (Array.isArray(step)) {
      for (const k of step) actions.push({ type: "keyDown", value: k });
      for (const k of [...step].reverse()) actions.push({ type: "keyUp", value: k });
    } else for (const ch of step) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  }
  await session.call("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
  await session.call("DELETE", "/actions");
}

// Opens the note in the editor route and puts the cursor at its end.
async function openInEditor(session, id) {
  await store(session, `v.stores.route.openNote(${JSON.stringify(id)})`);
  await waitFor(
    async () => session.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .cm-content`) !== null", [id]),
    5000,
    "editor not shown",
  );
  const element = Object.values(await session.call("POST", "/element", { using: "css selector", value: ".vt-editor-view .cm-content" }))[0];
  await session.call("POST", `/element/${element}/click`, {});
  await keys(session, [CTRL, END]);
}

const shownText = (session) => session.execute("return document.querySelector('.vt-editor-view .cm-content')?.innerText ?? null");
const setTitle = (session, value, key = "Enter") =>
  session.execute(
    `const field = document.querySelector('.vt-inline-title');
     field.focus();
     field.value = arguments[0];
     field.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[1], bubbles: true, cancelable: true }));`,
    [value, key],
  );

test("autosave timing, switching notes, outside edits, starring while typing, a failing final save", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault, db } = await openFixtureVault(desktop, {
      "Plan.md": "# Plan\n\nStart",
      "Other.md": "# Other\n",
      "Doomed.md": "# Doomed\n",
    });
    const plan = join(vault, "Plan.md");
    const planId = await noteId(session, "Plan.md");
    const otherId = await noteId(session, "Other.md");

    // Typing for 2 s with gaps under 500 ms writes nothing; the final text lands ~500 ms after the last key.
    await openInEditor(session, planId);
    const before = mtime(plan);
    // One driver call types a key every 250 ms, so the gaps do not depend on the test's own round trips.
    const typing = [];
    for (const ch of " typing!") typing.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch }, { type: "pause", duration: 250 });
    await session.call("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: typing }] });
    await session.call("DELETE", "/actions");
    assert.equal(mtime(plan), before, "written while typing");
    await waitFor(async () => read(plan) === "# Plan\n\nStart typing!", 3000, "typed text not saved");

    // Switching to another note 200 ms after typing still saves.
    await keys(session, " switch");
    await sleep(200);
    await store(session, `v.stores.route.openNote(${JSON.stringify(otherId)})`);
    await waitFor(async () => read(plan) === "# Plan\n\nStart typing! switch", 3000, "text lost on switching notes");

    // An outside edit without local edits is shown and not written back. The back end takes changes
    // of a path within 2 s of the program's own write to it for that write, so the test waits first.
    await openInEditor(session, planId);
    await sleep(2100);
    writeFileSync(plan, "# Plan\n\nEdited outside");
    await waitFor(async () => (await shownText(session))?.includes("Edited outside"), 5000, "outside edit not shown");
    const outsideMtime = mtime(plan);
    await sleep(2000);
    assert.equal(mtime(plan), outsideMtime, "outside edit written back");
    assert.equal(read(plan), "# Plan\n\nEdited outside");

    // An outside edit while typing keeps the typed text and saves it.
    await keys(session, [CTRL, END], " mine");
    writeFileSync(plan, "# Plan\n\nClobbered");
    await waitFor(async () => read(plan) === "# Plan\n\nEdited outside mine", 5000, "typed text not kept");
    await sleep(1500);
    assert.equal(read(plan), "# Plan\n\nEdited outside mine");
    assert.ok((await shownText(session)).includes("Edited outside mine"));

    // Starring 300 ms after typing keeps and saves the text.
    await keys(session, " star");
    await sleep(300);
    await session.execute("document.querySelector('.vt-note-actions').click()");
    await chooseMenuItem(session, "Star");
    await waitFor(async () => sql(db, `SELECT starred FROM notes WHERE id='${planId}'`)[0]?.starred === 1, 5000, "not starred");
    await waitFor(async () => read(plan) === "# Plan\n\nEdited outside mine star", 3000, "text lost on starring");
    await waitFor(async () => session.execute("return document.querySelector('.vt-star-ribbon') !== null"), 3000, "no ribbon");
    assert.ok((await shownText(session)).includes("mine star"));

    // A final save that fails after switching notes is told in an error toast.
    const doomedId = await noteId(session, "Doomed.md");
    await openInEditor(session, doomedId);
    await keys(session, " lost");
    rmSync(join(vault, "Doomed.md"));
    mkdirSync(join(vault, "Doomed.md"));
    await store(session, `v.stores.route.openNote(${JSON.stringify(otherId)})`);
    await waitFor(async () => session.execute(`return document.querySelector('.vt-toast[data-kind="error"]') !== null`), 5000, "no error toast");
    const messages = await toastMessages(session);
    assert.ok(messages.length > 0 && messages.every((m) => m.length > 0), `toast: ${JSON.stringify(messages)}`);

    assert.deepEqual(await policyViolations(session), []);
  });
});

test("title renames, breadcrumb, statistics, find bar, links to missing notes, delete, a note deleted on disk", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault, db } = await openFixtureVault(desktop, {
      "a/b/Plan.md": "---\ntitle: x\n---\nHello world",
      "Links.md": "# Links\n\nfirst line\n\nSee [[Missing note]] here\n",
      "Gone.md": "# Gone\n",
    });
    const planId = await noteId(session, "a/b/Plan.md");
    await openInEditor(session, planId);

    // Breadcrumb, title and statistics of a/b/Plan.md.
    assert.deepEqual(await session.execute("return [...document.querySelector('.vt-breadcrumb').children].map((e) => e.textContent)"), ["a", "/", "b", "/", "Plan.md"]);
    assert.equal(await session.execute("return document.querySelector('.vt-inline-title').value"), "Plan");
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-text-stats').textContent")) === "2 words · 11 chars · 1 lines", 3000, "statistics");

    // Names with forbidden characters or a leading dot are refused with a toast; nothing is renamed.
    for (const bad of ["x/y", ".x"]) {
      await store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
      await setTitle(session, bad);
      await waitFor(async () => (await toastMessages(session)).includes(INVALID_NAME), 3000, `no toast for ${bad}`);
      assert.equal(await session.execute("return document.querySelector('.vt-inline-title').value"), "Plan");
    }
    assert.deepEqual(readdirSync(join(vault, "a", "b")), ["Plan.md"]);

    // The find bar: Ctrl+F, the counter, Escape.
    await keys(session, [CTRL, "f"]);
    await waitFor(async () => session.execute("return document.activeElement?.classList.contains('vt-find-query')"), 3000, "find bar not focused");
    assert.equal(await session.execute("return document.querySelector('.vt-find-count').textContent"), "0/0");
    await keys(session, "o");
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-find-count').textContent")) === "1/2", 3000, "find count");
    await keys(session, "\uE007");
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-find-count').textContent")) === "2/2", 3000, "find next");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(200);
      await screenshot(session, `editor-view-${mode}`);
    }
    await store(session, "v.stores.theme.setThemeMode('light')");
    await session.execute("document.querySelector('.vt-find-query').focus()");
    await keys(session, "\uE00C");
    await waitFor(async () => session.execute("return document.querySelector('.vt-find-bar') === null"), 3000, "find bar not closed");

    // Ctrl+E switches to read mode and back, storing the choice.
    const modeShown = () => session.execute("return [document.querySelector('.vt-editor-view .cm-content') !== null, document.querySelector('.vt-read-view') !== null, localStorage.getItem('vantorel.editor.mode')]");
    await keys(session, [CTRL, "e"]);
    await waitFor(async () => (await modeShown())[1], 3000, "no read mode");
    assert.deepEqual(await modeShown(), [false, true, "read"]);
    await keys(session, [CTRL, "e"]);
    await waitFor(async () => (await modeShown())[0], 3000, "no edit mode");
    assert.deepEqual(await modeShown(), [true, false, "edit"]);

    // "Plan 2" renames a/b/Plan.md to a/b/Plan 2.md under the same id.
    await setTitle(session, "Plan 2");
    await waitFor(async () => existsSync(join(vault, "a", "b", "Plan 2.md")), 5000, "not renamed");
    assert.equal(existsSync(join(vault, "a", "b", "Plan.md")), false);
    await waitFor(async () => (await noteId(session, "a/b/Plan 2.md")) === planId, 5000, "id changed");
    assert.deepEqual(sql(db, `SELECT path FROM notes WHERE id='${planId}'`), [{ path: "a/b/Plan 2.md" }]);
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-breadcrumb-file').textContent")) === "Plan 2.md", 3000, "breadcrumb not updated");

    // A breadcrumb folder filters the vault view.
    await session.execute("[...document.querySelectorAll('.vt-breadcrumb-folder')].find((b) => b.textContent === 'b').click()");
    await waitFor(async () => (await routeKind(session)) === "vault", 3000, "no vault view");
    assert.equal(await store(session, "v.stores.vaultPrefs.filterFolder()"), "a/b");

    // A link to a missing note creates it at the root and opens it in edit mode though "read" is stored.
    await store(session, "v.stores.vaultPrefs.setFilterFolder(null)");
    const linksId = await noteId(session, "Links.md");
    await openInEditor(session, linksId);
    await keys(session, [CTRL, "\uE011"]);
    await store(session, "v.stores.editorSettings.setEditorMode('read')");
    await waitFor(async () => session.execute("return document.querySelector('.cm-vt-wikilink') !== null"), 3000, "no link chip");
    await session.execute("document.querySelector('.cm-vt-wikilink').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }))");
    await waitFor(async () => existsSync(join(vault, "Missing note.md")), 5000, "missing note not created");
    let missingId;
    await waitFor(async () => (missingId = await noteId(session, "Missing note.md")) !== undefined, 5000, "missing note not listed");
    await waitFor(
      async () => session.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .cm-content`) !== null", [missingId]),
      5000,
      "new note not in edit mode",
    );
    assert.equal(await session.execute("return localStorage.getItem('vantorel.editor.mode')"), "read");

    // "Delete" from the note menu: confirmation, the file in the trash, the tab closed.
    await session.execute("document.querySelector('.vt-note-actions').click()");
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('.vt-context-menu button')].map((b) => b.textContent)"),
      ["Star", "Lock", "Version history", "Export to HTML…", "Export to PDF…", "Show in file manager", "Open in default app", "Delete"],
    );
    await chooseMenuItem(session, "Delete");
    assert.equal((await dialogState(session))?.title, "Move to Trash");
    await confirmDialog(session);
    await waitFor(async () => !existsSync(join(vault, "Missing note.md")), 5000, "not deleted");
    assert.equal(readdirSync(join(vault, ".trash"), { recursive: true }).filter((f) => String(f).endsWith(".md")).length, 1);
    await waitFor(async () => !(await store(session, "v.stores.route.tabs().map((tab) => tab.noteId)")).includes(missingId), 3000, "tab not closed");

    // A note deleted on disk while open.
    await store(session, "v.stores.editorSettings.setEditorMode('edit')");
    const goneId = await noteId(session, "Gone.md");
    await openInEditor(session, goneId);
    rmSync(join(vault, "Gone.md"));
    await waitFor(async () => (await session.execute("return document.querySelector('.vt-note-gone span')?.textContent")) === "This note no longer exists.", 5000, "not shown as gone");
    assert.equal(await session.execute("return document.querySelector('.vt-note-gone-back').textContent"), "Back");

    // The empty editor, light and dark.
    await store(session, "v.stores.route.newEmptyTab()");
    await waitFor(async () => session.execute("return document.querySelector('.vt-empty-editor') !== null"), 3000, "no empty editor");
    assert.equal(await session.execute("return document.querySelector('.vt-empty-hint').textContent"), "Create a note, or press CtrlK to search.");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(200);
      await screenshot(session, `empty-editor-${mode}`);
    }
    assert.deepEqual(await policyViolations(session), []);
  });
});
