// The vault view through the window: the folder filter and header, the stored view and sort menu,
// markup shown as text, the calendar's dating and "+N", the incremental reveal, Ctrl+R rescans;
// screenshots light and dark (set VANTOREL_UI_SCREENSHOTS to a folder to keep them).
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, policyViolations } from "./support.mjs";
import { press } from "./page_actions.mjs";
import { openFixtureVault, store, menuLabels, screenshot } from "./frame_support.mjs";

const MARKUP = "<img src=x onerror=window.__pwned=1>";
const FILES = {
  "Projects.md": "# Projects\n\nThe overview of every project.\n",
  "Projects/a.md": "# Alpha\n\nFirst project, with a #work tag.\n",
  "Projects/sub/b.md": "# Beta\n\nA sub-project.\n",
  "Projects-old/c.md": "# Gamma\n\nAn old project.\n",
  "Projects.markdown": "# Delta\n\nBeside the folder, but not a .md note.\n",
  [`${MARKUP}.md`]: `${MARKUP}\n`,
  "Empty/": "",
};

const text = (session, selector) => session.execute("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const cardTitles = (session) =>
  session.execute("return [...document.querySelectorAll('.vt-note-card .vt-note-title')].map((e) => e.textContent)");
const count = (session, selector) => session.execute("return document.querySelectorAll(arguments[0]).length", [selector]);
const escape = (session) => session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");

// Reloads the page and brings the open vault back, as start-up does.
async function reload(session) {
  await session.call("POST", "/refresh", {});
  await session.waitReady();
  if ((await routeKind(session)) !== "vault") await session.invoke("plugin:event|emit", { event: "vault://opened" });
  await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route after reload");
}

async function shoot(session, name) {
  for (const mode of ["light", "dark"]) {
    await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
    await sleep(150);
    await screenshot(session, `vault-${name}-${mode}`);
  }
  await store(session, "v.stores.theme.setThemeMode('light')");
}

test("folder filter, stored view, sort menu, markup as text; screenshots", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await openFixtureVault(desktop, FILES);

    // A stored value outside the list starts the cards.
    await session.execute("localStorage.setItem('vantorel.vault.view', 'grid')");
    await reload(session);
    assert.equal(await store(session, "v.stores.vaultPrefs.vaultView()"), "card");
    await waitFor(async () => (await count(session, ".vt-note-card")) === 6, 10000, "cards did not load");

    // The folder shows the note beside it and those under it, not its look-alikes.
    await session.execute("document.querySelector('.vt-folder-row[data-path=\"Projects\"]').click()");
    await waitFor(async () => (await text(session, ".vt-vault-count")) === "3 notes", 5000, "folder count");
    assert.equal(await text(session, ".vt-vault-title"), "Projects");
    assert.deepEqual((await cardTitles(session)).sort(), ["Projects", "a", "b"]);

    // Choosing the list stores it.
    await session.execute("document.querySelector('.vt-view-switcher [data-view=\"list\"]').click()");
    assert.equal(await session.execute("return localStorage.getItem('vantorel.vault.view')"), "list");
    assert.equal(await count(session, ".vt-note-list .vt-note-row"), 3);

    // The sort menu ticks the current sort; choosing one stores it.
    await session.execute("document.querySelector('.vt-sort').click()");
    assert.deepEqual(await menuLabels(session), ["✓ Recently updated", "    Recently created", "    Title", "    Length"]);
    await session.execute(
      "[...document.querySelectorAll('.vt-context-menu button')].find((b) => b.textContent.endsWith('Title')).click()",
    );
    assert.equal(await session.execute("return localStorage.getItem('vantorel.vault.sort')"), "TitleAsc");
    const byTitle = (await session.invoke("notes_list", { sort: "TitleAsc", limit: 0, offset: 0 })).value
      .filter((note) => note.path === "Projects.md" || note.path.startsWith("Projects/"))
      .map((note) => note.title);
    await waitFor(
      async () =>
        JSON.stringify(await session.execute("return [...document.querySelectorAll('.vt-note-row .vt-note-title')].map((e) => e.textContent)")) ===
        JSON.stringify(byTitle),
      5000,
      "title order",
    );

    // Markup in a title and excerpt stays text.
    await session.execute("document.querySelector('.vt-all-notes').click()");
    await session.execute("document.querySelector('.vt-view-switcher [data-view=\"card\"]').click()");
    await waitFor(async () => (await count(session, ".vt-note-card")) === 6, 5000, "all cards");
    const evil = await session.execute(`
      const card = [...document.querySelectorAll('.vt-note-card')].find((c) => c.textContent.includes('onerror'));
      return card && { title: card.querySelector('.vt-note-title').textContent, excerpt: card.querySelector('.vt-note-excerpt')?.textContent ?? null,
                       images: card.querySelectorAll('img').length, pwned: window.__pwned ?? null };`);
    assert.deepEqual(evil, { title: MARKUP, excerpt: MARKUP, images: 0, pwned: null });

    // A card opens its note; a right click offers the menu with the star toggle, which stars it.
    await session.execute(`[...document.querySelectorAll('.vt-note-card')].find((c) => c.querySelector('.vt-note-title').textContent === 'a').dispatchEvent(
      new MouseEvent('contextmenu', { clientX: 300, clientY: 200, bubbles: true, cancelable: true, button: 2 }))`);
    assert.equal((await menuLabels(session))[0], "Star");
    await session.execute("[...document.querySelectorAll('.vt-context-menu button')].find((b) => b.textContent === 'Star').click()");
    await waitFor(async () => (await count(session, ".vt-note-card .vt-note-star")) === 1, 5000, "star not shown");
    const dragType = await session.execute(`
      const data = new DataTransfer();
      document.querySelector('.vt-note-card').dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true }));
      document.dispatchEvent(new DragEvent('dragend', { bubbles: true }));
      return data.types.includes('application/x-vantorel-note');`);
    assert.equal(dragType, true);
    await session.execute("document.querySelector('.vt-note-card').click()");
    assert.equal(await routeKind(session), "editor");
    await store(session, "v.stores.route.showVault()");

    // Screenshots: cards in three densities, list, timeline, calendar, the empty state.
    for (const density of ["compact", "comfortable", "spacious"]) {
      await store(session, `v.stores.vaultPrefs.setVaultDensity(${JSON.stringify(density)})`);
      await shoot(session, `cards-${density}`);
    }
    for (const view of ["list", "timeline", "calendar"]) {
      await store(session, `v.stores.vaultPrefs.setVaultView(${JSON.stringify(view)})`);
      await shoot(session, view);
    }
    await store(session, "v.stores.vaultPrefs.setVaultView('card')");
    await session.execute("document.querySelector('.vt-folder-row[data-path=\"Empty\"]').click()");
    await waitFor(async () => (await text(session, ".vt-vault-empty-title")) === "No notes yet", 5000, "empty state");
    assert.equal(await text(session, ".vt-vault-empty-hint"), "Add a .md file to this folder, then press Rescan.");
    await shoot(session, "empty");
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("calendar dating and +N, reveal of 250 notes, Ctrl+R rescan", async (t) => {
  if (!requireTools(t)) return;
  const files = { "2024-02-30.md": "# Leap overflow\n" };
  for (const folder of ["a", "b", "c", "d", "e"]) files[`${folder}/2024-03-05.md`] = `# Day ${folder}\n`;
  for (let i = 0; i < 250; i++) files[`many/n${String(i).padStart(3, "0")}.md`] = `# Note ${i}\n\nBody of note ${i}.\n`;
  await withDesktop(async (desktop) => {
    const { session, vault } = await openFixtureVault(desktop, files);

    // Calendar: back to February 2024, then March.
    await store(session, "v.stores.vaultPrefs.setVaultView('calendar')");
    await waitFor(async () => (await count(session, ".vt-calendar-day")) > 0, 5000, "no calendar");
    await session.execute(`
      for (let i = 0; i < 600 && document.querySelector('.vt-calendar-title').textContent !== 'February 2024'; i++)
        document.querySelector('.vt-calendar-prev').click();`);
    assert.equal(await text(session, ".vt-calendar-title"), "February 2024");
    const dayTitles = (key) =>
      session.execute(
        "return [...document.querySelectorAll(`.vt-calendar-day[data-date='${arguments[0]}'] .vt-calendar-note`)].map((b) => b.textContent)",
        [key],
      );
    assert.equal(await count(session, ".vt-calendar-day"), 35);
    assert.equal(await count(session, ".vt-calendar-day[data-date='2024-02-30']"), 0);
    assert.deepEqual(await dayTitles("2024-03-01"), ["2024-02-30"]);
    assert.equal(await session.execute("return document.querySelector(\".vt-calendar-day[data-date='2024-03-01']\").classList.contains('vt-other-month')"), true);
    await session.execute("document.querySelector('.vt-calendar-next').click()");
    assert.equal(await text(session, ".vt-calendar-title"), "March 2024");
    assert.deepEqual(await dayTitles("2024-03-01"), ["2024-02-30"]);
    assert.equal((await dayTitles("2024-03-05")).length, 3);
    assert.equal(await text(session, ".vt-calendar-day[data-date='2024-03-05'] .vt-calendar-more"), "+2");
    await shoot(session, "calendar-march-2024");

    // Reveal: 120 cards, 240 after scrolling to the end, 250 after the second.
    await store(session, "v.stores.vaultPrefs.setVaultView('card')");
    await session.execute("document.querySelector('.vt-folder-row[data-path=\"many\"]').click()");
    await waitFor(async () => (await text(session, ".vt-vault-count")) === "250 notes", 5000, "folder of 250");
    await sleep(300);
    assert.equal(await count(session, ".vt-note-card"), 120);
    const scrollToEnd = () => session.execute("const s = document.querySelector('.vt-card-grid-scroll'); s.scrollTop = s.scrollHeight;");
    await scrollToEnd();
    await waitFor(async () => (await count(session, ".vt-note-card")) === 240, 5000, "second step");
    await sleep(300);
    assert.equal(await count(session, ".vt-note-card"), 240);
    await scrollToEnd();
    await waitFor(async () => (await count(session, ".vt-note-card")) === 250, 5000, "last step");

    // Ctrl+R: a note written meanwhile appears; a second press while the first runs starts nothing.
    await session.execute(`
      const commands = window.__vantorel.commands;
      const scan = commands.notesScan;
      window.__scans = 0;
      commands.notesScan = async () => { window.__scans += 1; await new Promise((r) => setTimeout(r, 800)); return scan(); };`);
    writeFileSync(join(vault, "many", "zz-new.md"), "# Written meanwhile\n");
    await press(session, ["\uE009"], ["r"]);
    await press(session, ["\uE009"], ["R"]);
    assert.equal(await session.execute("return window.__scans"), 1);
    await waitFor(async () => (await text(session, ".vt-vault-count")) === "251 notes", 10000, "new note not shown");
    await sleep(900);
    assert.equal(await session.execute("return window.__scans"), 1);
    await press(session, ["\uE009"], ["r"]);
    await waitFor(async () => (await session.execute("return window.__scans")) === 2, 5000, "the guard was not cleared");
    assert.deepEqual(await policyViolations(session), []);
  });
});
