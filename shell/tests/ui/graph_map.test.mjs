// The link graph and the semantic map through the real window: their empty texts, a note that
// appears on the map once embedded with no user action, and a click at the canvas centre that
// opens the one note drawn there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor } from "../../../testing/ui/harness.mjs";
import { layOutTestModel, requireTestModel } from "../../../testing/ui/test_model.mjs";
import { withDesktop } from "./support.mjs";
import { find, text } from "./page_actions.mjs";
import { openFixtureVault, store, noteId } from "./frame_support.mjs";

const MESSAGE = "[data-canvas-message]";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A press and release at the middle of the element, as the pointer would do it.
async function clickCentre(session, selector) {
  const element = await find(session, selector);
  await session.call("POST", "/actions", {
    actions: [{
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: { [ELEMENT]: element }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    }],
  });
  await session.call("DELETE", "/actions");
}

const activeTabNote = (session) => store(session, "v.stores.route.activeTab()?.noteId ?? null");

// The lone node sits at the centre once the layout has settled; until then a click there finds
// empty canvas and pans by nothing, so it is tried again until the note's tab is the active one.
async function clickCentreUntilOpened(session, selector, id) {
  await waitFor(async () => {
    await clickCentre(session, selector);
    return (await activeTabNote(session)) === id;
  }, 30000, `a click at the centre of ${selector} never opened ${id}`);
}

test("graph: empty text under a filter that leaves no note; a click at the centre opens the one note", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await openFixtureVault(desktop, { "Solo.md": "# Solo\n\nThe only note.\n", "Empty/": "" });
    await store(session, "v.stores.vaultPrefs.setVaultView('graph')");
    await find(session, "[data-graph-canvas]");
    await waitFor(async () => (await text(session, MESSAGE)) === null, 10000, "the graph never loaded");

    await store(session, "v.stores.vaultPrefs.setFilterFolder('Empty')");
    await waitFor(async () => (await text(session, MESSAGE)) === "No notes to display.", 10000, "no empty text under the folder filter");

    await store(session, "v.stores.vaultPrefs.setFilterFolder(null)");
    await waitFor(async () => (await text(session, MESSAGE)) === null, 10000, "the empty text stayed once the filter was cleared");
    const id = await noteId(session, "Solo.md");
    assert.ok(id);
    await clickCentreUntilOpened(session, "[data-graph-canvas]", id);
  });
});

test("map: empty vault text, a note written to disk appears once embedded, a click at the centre opens it", async (t) => {
  if (!requireTools(t) || !requireTestModel(t)) return;
  await withDesktop(async (desktop) => {
    const cwd = join(desktop.home.root, "program");
    mkdirSync(cwd);
    layOutTestModel(cwd);
    const { session, vault } = await openFixtureVault(desktop, {}, "Vault", { cwd });
    await store(session, "v.stores.vaultPrefs.setVaultView('vector')");
    await find(session, "[data-vector-canvas]");
    const empty = "No notes have embeddings yet. The map appears once embedding finishes.";
    await waitFor(async () => (await text(session, MESSAGE)) === empty, 10000, "no empty-map text");

    // Written behind the program's back: the watcher, the embedder and the map take it from there.
    writeFileSync(join(vault, "Fresh.md"), "# Fresh\n\nA note written while the map was open.\n");
    await waitFor(async () => (await text(session, MESSAGE)) === null, 60000, "the note never appeared on the map");
    assert.equal(await store(session, "v.stores.vaultPrefs.vaultView()"), "vector");

    const id = await waitFor(() => noteId(session, "Fresh.md"), 5000, "no id for the new note");
    await clickCentreUntilOpened(session, "[data-vector-canvas]", id);
  });
});
