// Version history and templates through the window on fixture vaults: versions seeded in the vault's
// database listed newest first, the word changes, restoring to disk, a version gone before it is
// selected; a note made from a template and a template inserted from the note menu in read mode;
// screenshots of the history panel light and dark.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, policyViolations } from "./support.mjs";
import { openFixtureVault, store, sql, noteId, chooseMenuItem, menuLabels, screenshot } from "./frame_support.mjs";
import { click, commitField, press } from "./page_actions.mjs";

const read = (file) => readFileSync(file, "utf8");
const page = (session, script, args = []) => session.execute(script, args);
const quoted = (text) => `'${String(text).replaceAll("'", "''")}'`;

// Two stored versions of a note, `older` first; versions are kept at least 180 s apart.
function seedVersions(db, id, older, newer, now) {
  sql(
    db,
    `INSERT INTO note_history (note_id, saved_at, content) VALUES (${quoted(id)}, ${now - 600}, ${quoted(older)}), (${quoted(id)}, ${now - 300}, ${quoted(newer)});
     SELECT 1;`,
  );
  return sql(db, `SELECT id, saved_at, content FROM note_history WHERE note_id = ${quoted(id)} ORDER BY saved_at`);
}

async function openNote(session, id, mode) {
  await store(session, `v.stores.editorSettings.setEditorMode(${JSON.stringify(mode)})`);
  await store(session, `v.stores.route.openNote(${JSON.stringify(id)})`);
  const shown = mode === "edit" ? ".cm-content" : ".vt-read-view";
  await waitFor(
    async () => page(session, `return document.querySelector(\`.vt-editor-view[data-note-id='\${arguments[0]}'] ${shown}\`) !== null`, [id]),
    5000,
    `${mode} view not shown`,
  );
}

async function openHistory(session) {
  await click(session, ".vt-note-actions");
  await chooseMenuItem(session, "Version history");
  await waitFor(async () => page(session, "return document.querySelector('.vt-history-panel') !== null"), 5000, "no history panel");
}

const panel = (session) =>
  page(
    session,
    `const p = document.querySelector('.vt-history-panel');
     if (!p) return null;
     return {
       rows: [...p.querySelectorAll('.vt-history-row')].map((r) => r.textContent),
       selected: p.querySelector('.vt-history-row-selected')?.dataset.entryId ?? null,
       restorable: !p.querySelector('.vt-history-restore').disabled,
       ins: [...p.querySelectorAll('.vt-diff-ins')].map((s) => s.textContent),
       del: [...p.querySelectorAll('.vt-diff-del')].map((s) => s.textContent),
       shown: p.querySelector('.vt-history-diff').textContent,
     };`,
  );

// Records the entry ids of the version reads the page got an answer for.
const followVersionReads = (session) =>
  page(
    session,
    `window.__versionReads = [];
     const handler = window.webkit.messageHandlers.ipc;
     const post = handler.postMessage.bind(handler);
     handler.postMessage = async (message) => {
       const answer = await post(message);
       if (message.cmd === "note_history_get") window.__versionReads.push(message.args.entryId);
       return answer;
     };`,
  );

// The platform's local date and time of each version, as the page formats it.
const localTimes = (session, secs) => page(session, "return arguments[0].map((s) => new Date(s * 1000).toLocaleString())", [secs]);

test("versions newest first, word changes, restore to disk, a version deleted before it is selected", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault, db } = await openFixtureVault(desktop, { "Doc.md": "a x c", "Kept.md": "kept now" });
    const now = Math.floor(Date.now() / 1000);
    const docId = await noteId(session, "Doc.md");
    const [older, newer] = seedVersions(db, docId, "older version", "a b c", now);

    await openNote(session, docId, "edit");
    await openHistory(session);
    await waitFor(async () => (await panel(session))?.restorable, 10000, "newest version not loaded");
    const shown = await panel(session);
    assert.deepEqual(shown.rows, await localTimes(session, [newer.saved_at, older.saved_at]));
    assert.equal(shown.selected, String(newer.id));
    assert.deepEqual([shown.del, shown.ins], [["b"], ["x"]]);
    assert.equal(shown.shown, "a bx c");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(300);
      await screenshot(session, `history-panel-${mode}`);
    }
    await store(session, "v.stores.theme.setThemeMode('light')");

    // The older version restored: on disk and in the editor, the panel closed.
    await click(session, `.vt-history-row[data-entry-id='${older.id}']`);
    await waitFor(async () => (await panel(session)).selected === String(older.id) && (await panel(session)).restorable, 5000, "older version not loaded");
    await click(session, ".vt-history-restore");
    await waitFor(async () => read(join(vault, "Doc.md")) === "older version", 10000, "version not restored on disk");
    assert.equal(await panel(session), null);
    assert.equal(await page(session, "return [...document.querySelectorAll('.vt-editor-view .cm-line')].map((l) => l.textContent).join('\\n')"), "older version");

    // A version deleted from the database before it is selected never loads: restore stays
    // disabled and the file keeps its text.
    const keptId = await noteId(session, "Kept.md");
    const [gone] = seedVersions(db, keptId, "kept older", "kept newer", now);
    await openNote(session, keptId, "edit");
    await openHistory(session);
    await waitFor(async () => (await panel(session))?.restorable, 10000, "newest version not loaded");
    sql(db, `DELETE FROM note_history WHERE id = ${gone.id}; SELECT 1;`);
    await followVersionReads(session);
    await click(session, `.vt-history-row[data-entry-id='${gone.id}']`);
    await waitFor(async () => (await page(session, "return window.__versionReads")).includes(gone.id), 10000, "version read not answered");
    await sleep(200);
    assert.deepEqual(await panel(session), {
      rows: await localTimes(session, [now - 300, now - 600]),
      selected: String(gone.id),
      restorable: false,
      ins: [],
      del: [],
      shown: "",
    });
    await click(session, ".vt-history-restore");
    await sleep(1000);
    assert.equal(read(join(vault, "Kept.md")), "kept now");
    assert.notEqual(await panel(session), null);

    // "✕" closes; so does a click on the backdrop beside the dialog, but not one inside it.
    await click(session, ".vt-history-close");
    assert.equal(await panel(session), null);
    await openHistory(session);
    await click(session, ".vt-history-hint");
    assert.notEqual(await panel(session), null);
    await session.call("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", x: 12, y: 12, origin: "viewport" },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    await session.call("DELETE", "/actions");
    await waitFor(async () => (await panel(session)) === null, 3000, "backdrop did not close the panel");
    assert.equal(read(join(vault, "Kept.md")), "kept now");
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("a note from a template keeps a title with $& literal; a template inserted in read mode", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault } = await openFixtureVault(desktop, { "templates/T.md": "# {{title}}\n{{cursor}}", "Plan.md": "" });
    await waitFor(async () => (await store(session, "v.stores.stores.templates().map((t) => t.name)")).join() === "T", 5000, "templates not listed");

    // New from template: the title goes in as typed, the cursor lands where the mark was.
    await store(session, "v.stores.dialogs.openNewNoteDialog('T')");
    await waitFor(async () => page(session, "return document.querySelector('.vt-new-note-title') !== null"), 5000, "no new-note dialog");
    assert.equal(await page(session, "return document.querySelector('.vt-new-note-template').value"), "T");
    await commitField(session, ".vt-new-note-title", "$&");
    await click(session, ".vt-new-note-confirm");
    const made = join(vault, "$&.md");
    await waitFor(async () => existsSync(made), 5000, "note not made");
    assert.equal(read(made), "# $&\n");
    await waitFor(async () => page(session, "return document.activeElement?.closest('.cm-content') !== null"), 5000, "editor not focused");
    await press(session, [], ["x"]);
    await waitFor(async () => read(made) === "# $&\nx", 10000, "typed text not at the cursor mark");

    // Insert template on an empty note shown in read mode: edit mode, stored, and the text saved.
    const planId = await noteId(session, "Plan.md");
    await openNote(session, planId, "read");
    await click(session, ".vt-note-actions");
    await chooseMenuItem(session, "Insert template");
    assert.deepEqual(await menuLabels(session), ["T"]);
    await chooseMenuItem(session, "T");
    await waitFor(async () => page(session, "return document.querySelector('.vt-editor-view .cm-content') !== null"), 5000, "not in edit mode");
    await waitFor(async () => read(join(vault, "Plan.md")) === "# Plan\n", 10000, "template not saved");
    assert.equal(await page(session, "return localStorage.getItem('vantorel.editor.mode')"), "edit");
    assert.deepEqual(await policyViolations(session), []);
  });
});
