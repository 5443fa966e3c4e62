// The navigation frame through the window: sidebar counts and folder tree, show more, the
// inspector's outline and backlinks, tab closing and empty tabs; screenshots light and dark.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, policyViolations } from "./support.mjs";
import { openFixtureVault, store, noteId, rightClick, menuLabels, screenshot, dropNote } from "./frame_support.mjs";

const FILES = {
  "a/B.md": "# Bee\n\nSee [[A]] for more.\n",
  "a/b/y.md": "# Why\n",
  "A.md": "# A\n```\n# B\n```\n####### x\n## C\n",
  "c/": "",
  ...Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`f${String(i + 1).padStart(2, "0")}/`, ""])),
};

const folderRows = (session) =>
  session.execute(
    "return [...document.querySelectorAll('.vt-folder-row')].map((r) => [r.dataset.path, r.querySelector('.vt-folder-count').textContent])",
  );

test("sidebar tree and counts, inspector, tabs", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await openFixtureVault(desktop, FILES);

    // "a" counts its sub-folder's note and comes first; ten of twelve top-level folders.
    const rows = await folderRows(session);
    assert.deepEqual(rows.slice(0, 3), [["a", "2"], ["a/b", "1"], ["c", "0"]]);
    assert.equal(rows.filter(([path]) => !path.includes("/")).length, 10);
    const toggle = () => session.execute("return document.querySelector('.vt-folder-tree .vt-show-more')?.textContent");
    assert.equal(await toggle(), "Show more (+2)");
    await session.execute("document.querySelector('.vt-folder-tree .vt-show-more').click()");
    assert.equal((await folderRows(session)).filter(([path]) => !path.includes("/")).length, 12);
    assert.equal(await toggle(), "Show less");
    await session.execute("document.querySelector('.vt-folder-tree .vt-show-more').click()");

    // Clicking "a" filters by it and collapses it (it has a sub-folder); the map outlives a rebuilt sidebar.
    await session.execute("document.querySelector('.vt-folder-row[data-path=\"a\"]').click()");
    assert.equal(await store(session, "v.stores.vaultPrefs.filterFolder()"), "a");
    assert.equal((await folderRows(session)).some(([path]) => path === "a/b"), false);
    await session.execute("document.querySelector('.vt-all-notes').click()");
    assert.equal(await store(session, "v.stores.vaultPrefs.filterFolder()"), null);
    assert.equal((await folderRows(session)).some(([path]) => path === "a/b"), false);
    await session.execute("document.querySelector('.vt-folder-row[data-path=\"a\"]').click()");
    assert.equal((await folderRows(session)).some(([path]) => path === "a/b"), true);

    // The top group opens no menu; elsewhere the sidebar offers a new folder.
    await rightClick(session, ".vt-starred");
    assert.equal(await session.execute("return !!document.querySelector('.vt-context-menu')"), false);
    await rightClick(session, ".vt-sidebar-heading");
    assert.deepEqual(await menuLabels(session), ["New Folder"]);
    await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");

    // Outline and backlinks of A.md; a click on "C" asks for its line.
    const z = await noteId(session, "A.md");
    const x = await noteId(session, "a/B.md");
    const y = await noteId(session, "a/b/y.md");
    await store(session, `v.stores.route.openNote(${JSON.stringify(z)})`);
    assert.equal(await routeKind(session), "editor");
    const headings = () =>
      session.execute("return [...document.querySelectorAll('.vt-inspector-heading')].map((h) => h.textContent)");
    await waitFor(async () => (await headings()).join("|") === "OUTLINE · 2|Backlinks · 1|RELATED · 0", 10000, "inspector did not load");
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('.vt-outline-entry')].map((e) => e.textContent)"),
      ["A", "C"],
    );
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('.vt-inspector-backlinks .vt-inspector-note-title')].map((e) => e.textContent)"),
      ["B"],
    );
    const seek = await session.execute(`
      let got = null;
      const listener = (event) => (got = event.detail);
      document.addEventListener("vantorel:seek-line", listener);
      [...document.querySelectorAll('.vt-outline-entry')].find((e) => e.textContent === "C").click();
      document.removeEventListener("vantorel:seek-line", listener);
      return got;`);
    assert.deepEqual(seek, { line: 6, headingIndex: 1 });

    // Three tabs; closing the active middle one activates the former third.
    await store(session, `v.stores.route.openNoteInNewTab(${JSON.stringify(x)})`);
    await store(session, `v.stores.route.openNoteInNewTab(${JSON.stringify(y)})`);
    const tabs = () =>
      session.execute(
        "return [...document.querySelectorAll('.vt-tab')].map((tab) => [tab.querySelector('.vt-tab-label').textContent, tab.getAttribute('aria-selected')])",
      );
    assert.deepEqual(await tabs(), [["A", "false"], ["B", "false"], ["y", "true"]]);
    await session.execute("document.querySelectorAll('.vt-tab')[1].click()");
    assert.deepEqual((await tabs()).map(([, selected]) => selected), ["false", "true", "false"]);

    // Screenshots show A.md, the note with an outline and a backlink.
    await session.execute("document.querySelectorAll('.vt-tab')[0].click()");
    await waitFor(async () => (await headings()).join("|") === "OUTLINE · 2|Backlinks · 1|RELATED · 0", 10000, "inspector of A");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(200);
      await screenshot(session, `frame-${mode}`);
      await rightClick(session, ".vt-inspector-backlinks .vt-inspector-note");
      await screenshot(session, `frame-note-menu-${mode}`);
      await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    }
    await store(session, "v.stores.theme.setThemeMode('light')");
    // The inspector's note menu has no star entry.
    await rightClick(session, ".vt-inspector-backlinks .vt-inspector-note");
    assert.deepEqual(await menuLabels(session), [
      "Lock", "Open in new tab", "Show in file manager", "Open in default app", "Rename…", "Delete",
    ]);
    await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");

    // Middle click closes the active middle tab.
    await session.execute("document.querySelectorAll('.vt-tab')[1].click()");
    await session.execute("document.querySelectorAll('.vt-tab')[1].dispatchEvent(new MouseEvent('auxclick', { button: 1, bubbles: true, cancelable: true }))");
    assert.deepEqual(await tabs(), [["A", "false"], ["y", "true"]]);
    assert.equal(await store(session, "v.stores.route.activeTab().noteId"), y);

    // Reordering: "y" dragged onto the left half of "A" goes before it.
    await session.execute(`
      const [first, second] = document.querySelectorAll('.vt-tab');
      const data = new DataTransfer();
      second.dispatchEvent(new DragEvent("dragstart", { dataTransfer: data, bubbles: true }));
      const r = first.getBoundingClientRect();
      first.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, clientX: r.left + 5, clientY: r.top + 5, bubbles: true, cancelable: true }));
      second.dispatchEvent(new DragEvent("dragend", { dataTransfer: data, bubbles: true }));`);
    assert.deepEqual((await tabs()).map(([label]) => label), ["y", "A"]);

    // A note dropped on the bar opens in a new tab, even though a tab shows it already.
    assert.equal(await dropNote(session, ".vt-tab-bar", JSON.stringify({ id: z, path: "A.md" })), true);
    assert.deepEqual(await tabs(), [["y", "false"], ["A", "false"], ["A", "true"]]);
    await session.execute("document.querySelectorAll('.vt-tab')[2].querySelector('.vt-tab-close').click()");

    // "+" opens an empty tab, labelled "New tab" in italics.
    await session.execute("document.querySelector('.vt-new-tab').click()");
    assert.deepEqual(
      await session.execute("const last = [...document.querySelectorAll('.vt-tab')].pop(); return [last.querySelector('em')?.textContent, last.getAttribute('aria-selected')]"),
      ["New tab", "true"],
    );
    assert.equal(await session.execute("return document.querySelector('.vt-inspector-no-note')?.textContent"), "Open a note to see its outline and backlinks.");

    // Closing every tab leads back to the vault route.
    for (let i = 0; i < 3; i++) await session.execute("document.querySelector('.vt-tab .vt-tab-close').click()");
    assert.equal(await routeKind(session), "vault");
    assert.equal(await session.execute("return !!document.querySelector('.vt-tab-bar')"), false);
    assert.deepEqual(await policyViolations(session), []);
  });
});
