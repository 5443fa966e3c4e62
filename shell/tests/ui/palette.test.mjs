// The search palette through the window on a small vault: hints, keys, results, the back
// end's error, note text shown as text, closing and reopening.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, sleep, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, policyViolations, startInRememberedVault } from "./support.mjs";
import { KEY, press, setThemeAndShoot } from "./page_actions.mjs";

const PALETTE = `const field = document.querySelector(".vt-palette-field");
return field && {
  field: field.value,
  focused: document.activeElement === field,
  selected: [field.selectionStart, field.selectionEnd],
  hints: [...document.querySelectorAll(".vt-palette-hint-insert")].map((node) => node.textContent),
  titles: [...document.querySelectorAll(".vt-palette-title")].map((node) => node.textContent),
  snippets: [...document.querySelectorAll(".vt-palette-snippet")].map((node) => node.textContent),
  messages: [...document.querySelectorAll(".vt-palette-message")].map((node) => node.textContent),
  markup: document.querySelectorAll(".vt-palette-list img").length,
};`;

test("palette on a small vault", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "vault");
    mkdirSync(vault);
    writeFileSync(join(vault, "Meeting notes.md"), "# Meeting notes\n\nAgenda and decisions of the weekly meeting.\n");
    writeFileSync(join(vault, "Garden.md"), "# Garden\n\nTomatoes and basil.\n");
    writeFileSync(join(vault, "Trap.md"), "# Trap\n\nA zebrafish <img src=x onerror=\"window.__trapped = true\"> swims here.\n");
    const { session } = await startInRememberedVault(desktop, vault);
    const state = () => session.execute(PALETTE);
    const opened = () => waitFor(async () => (await state())?.focused, 3000, "palette field not focused");
    const closed = () => waitFor(async () => (await state()) === null, 3000, "palette stayed open");

    // Ctrl+K with an empty field: the ten operators.
    await press(session, [KEY.control], ["k"]);
    await opened();
    assert.deepEqual((await state()).hints,
      ["tag:", "folder:", "path:", "title:", "created>", "updated>", "words>", "links>", "sort:", "limit:"]);

    // The fourth hint goes into the field; the palette stays open, the caret at the end.
    await press(session, [], [KEY.down, KEY.down, KEY.down, KEY.enter]);
    await sleep(50);
    let shown = await state();
    assert.equal(shown.field, "title:");
    assert.deepEqual(shown.selected, [6, 6]);

    // "meeting" finds its note; Enter opens it and closes the palette.
    await press(session, [KEY.control], ["a"]);
    await press(session, [], [..."meeting"]);
    await waitFor(async () => (await state()).titles[0] === "Meeting notes", 5000, "no results for meeting");
    await setThemeAndShoot(session, "palette-results");
    await press(session, [], [KEY.enter]);
    await closed();
    const notes = (await session.invoke("notes_list", { sort: "TitleAsc", limit: 0, offset: 0 })).value;
    const meeting = notes.find((note) => note.path === "Meeting notes.md");
    await waitFor(async () => (await session.execute("return window.__vantorel.stores.route.activeTab()?.noteId")) === meeting.id,
                  3000, "Meeting notes not opened");

    // Reopening keeps the text, fully selected, and its results; then the back end's message for a bad query.
    await press(session, [KEY.control], ["k"]);
    await opened();
    shown = await state();
    assert.equal(shown.field, "meeting");
    assert.deepEqual(shown.selected, [0, 7]);
    assert.deepEqual(shown.titles, ["Meeting notes"]);
    await press(session, [], [..."sort:bogus"]);
    const expected = (await session.invoke("search_notes", { query: "sort:bogus", limit: 50 })).error.message;
    await waitFor(async () => (await state()).messages[0] === expected, 5000, "no error message");
    assert.deepEqual((await state()).titles, []);

    // Note text in a snippet is text, never markup.
    await press(session, [KEY.control], ["a"]);
    await press(session, [], [..."zebrafish"]);
    await waitFor(async () => (await state()).titles[0] === "Trap", 5000, "no results for zebrafish");
    const [record] = (await session.invoke("search_notes", { query: "zebrafish", limit: 50 })).value;
    shown = await state();
    assert.match(record.snippet, /<img src=x onerror="window\.__trapped = true">/);
    assert.deepEqual(shown.snippets, [record.snippet]);
    assert.equal(shown.markup, 0);
    assert.equal(await session.execute("return window.__trapped === undefined"), true);

    // Escape closes; Ctrl+K reopens with the text selected.
    await press(session, [], [KEY.escape]);
    await closed();
    await press(session, [KEY.control], ["k"]);
    await opened();
    assert.deepEqual((await state()).selected, [0, "zebrafish".length]);
    assert.deepEqual(await policyViolations(session), []);
  });
});
