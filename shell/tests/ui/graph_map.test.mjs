// The link graph and the semantic map through the real window: their empty texts, a note that
// appears on the map once embedded with no user action, a click at the canvas centre that opens
// the one note drawn there, the layout's ticks coming from a worker; and 500 notes light and
// dark, hovered and not.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor } from "../../../testing/ui/harness.mjs";
import { layOutTestModel, requireTestModel } from "../../../testing/ui/test_model.mjs";
import { withDesktop } from "./support.mjs";
import { find, text } from "./page_actions.mjs";
import { openFixtureVault, store, noteId, screenshot } from "./frame_support.mjs";

const MESSAGE = "[data-canvas-message]";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function pointer(session, steps) {
  await session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }] });
  await session.call("DELETE", "/actions");
}

// A press and release at the middle of the element, as the pointer would do it.
async function clickCentre(session, selector) {
  const element = await find(session, selector);
  await pointer(session, [
    { type: "pointerMove", duration: 0, origin: { [ELEMENT]: element }, x: 0, y: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ]);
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

// Counts the layout ticks that reach the page from a worker and the workers that failed, from now on.
const watchWorkers = (session) =>
  session.execute(`
    const PageWorker = window.Worker;
    window.__layoutWorkers = { ticks: 0, errors: [] };
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        this.addEventListener("message", () => window.__layoutWorkers.ticks++);
        this.addEventListener("error", (event) => window.__layoutWorkers.errors.push(String(event.message)));
      }
    };`);

test("graph: empty text under a filter that leaves no note; a click at the centre opens the one note", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await openFixtureVault(desktop, { "Solo.md": "# Solo\n\nThe only note.\n", "Empty/": "" });
    await watchWorkers(session);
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
    const workers = await session.execute("return window.__layoutWorkers");
    assert.deepEqual(workers.errors, []);
    assert.ok(workers.ticks > 0, "no layout tick came from a worker");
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

// 500 notes in five tagged groups, each linking to two others; some titles longer than a label.
function manyNotes() {
  const words = ["river", "ledger", "orbit", "lantern", "harvest", "cipher", "meadow", "quarry", "signal", "thicket"];
  const tags = ["ai", "projects", "daily", "reading", "research"];
  const title = (i) => (i % 9 === 0 ? `Long notes on the ${words[i % 10]} and the ${words[(i * 7) % 10]} ${i}` : `${words[i % 10]} ${words[(i * 3) % 10]} ${i}`);
  const files = {};
  for (let i = 0; i < 500; i++) {
    const group = i % 5;
    const near = (k) => title((i + 5 * k) % 500);
    files[`${title(i)}.md`] = `# ${title(i)}\n\n#${tags[group]} about ${words[group]} ${words[group]} ${words[(i * 3) % 10]}.\n\nSee [[${near(1)}]] and [[${near(7)}]].\n`;
  }
  return files;
}

// The canvas in brief, computed in the page: a checksum of its pixels, and how many differ from
// the top-left one (the background).
const CANVAS_SUMMARY = `
  const canvas = document.querySelector(arguments[0]);
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  let drawn = 0;
  for (let i = 0; i < data.length; i += 4) {
    sum = (Math.imul(sum, 31) + data[i] + (data[i + 1] << 8) + (data[i + 2] << 16)) | 0;
    if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2]) drawn++;
  }`;

// Waits until no layout tick has come for a second and the canvas is unchanged: the layout has
// come to rest. Answers how many pixels are drawn over the background.
async function waitSettled(session, selector) {
  const state = () => session.execute(`${CANVAS_SUMMARY} return [window.__layoutWorkers.ticks, sum, drawn];`, [selector]);
  let [lastTicks, lastPicture, drawn] = await state();
  await waitFor(async () => {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const [ticks, picture, nowDrawn] = await state();
    const same = ticks === lastTicks && picture === lastPicture;
    [lastTicks, lastPicture, drawn] = [ticks, picture, nowDrawn];
    return same;
  }, 120000, `${selector} never came to rest`);
  return drawn;
}

// Moves the pointer outward from the canvas centre until it rests over a node (the cursor says so).
async function hoverSomeNode(session, selector) {
  const element = await find(session, selector);
  for (let step = 0; step < 120; step++) {
    const angle = step * 0.9;
    const radius = 4 * step;
    await pointer(session, [{ type: "pointerMove", duration: 0, origin: { [ELEMENT]: element }, x: Math.round(radius * Math.cos(angle)), y: Math.round(radius * Math.sin(angle)) }]);
    if ((await session.execute("return document.querySelector(arguments[0]).style.cursor", [selector])) === "pointer") return;
  }
  throw new Error(`the pointer found no node on ${selector}`);
}

async function shootBothThemes(session, name) {
  for (const mode of ["light", "dark"]) {
    await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
    await waitFor(async () => (await store(session, "v.stores.theme.isDark()")) === (mode === "dark"), 5000, "theme did not change");
    await screenshot(session, `${name}-${mode}`);
  }
  await store(session, "v.stores.theme.setThemeMode('light')");
}

// The screenshots are kept when VANTOREL_UI_SCREENSHOTS names a folder.
test("500 notes: graph and map laid out off the page's thread, hovered and not; screenshots", async (t) => {
  if (!requireTools(t) || !requireTestModel(t)) return;
  await withDesktop(async (desktop) => {
    const cwd = join(desktop.home.root, "program");
    mkdirSync(cwd);
    layOutTestModel(cwd);
    const { session } = await openFixtureVault(desktop, manyNotes(), "Vault", { cwd });
    await session.call("POST", "/window/rect", { width: 1280, height: 800 });
    await watchWorkers(session);

    for (const [view, canvas] of [["graph", "[data-graph-canvas]"], ["vector", "[data-vector-canvas]"]]) {
      if (view === "vector") {
        await waitFor(async () => {
          const status = await session.invoke("embed_status");
          return status.ok && status.value.pending === 0 && status.value.active > 0;
        }, 120000, "embedding never finished");
      }
      await store(session, `v.stores.vaultPrefs.setVaultView('${view}')`);
      await find(session, canvas);
      await waitFor(async () => (await text(session, MESSAGE)) === null, 30000, `the ${view} never loaded`);
      const drawn = await waitSettled(session, canvas);
      assert.ok(drawn > 2000, `the ${view} drew only ${drawn} pixels over its background`);
      await shootBothThemes(session, `${view}-500`);
      await hoverSomeNode(session, canvas);
      await shootBothThemes(session, `${view}-500-hovered`);
      await pointer(session, [{ type: "pointerMove", duration: 0, origin: "viewport", x: 5, y: 5 }]);
    }

    const workers = await session.execute("return window.__layoutWorkers");
    assert.deepEqual(workers.errors, []);
    assert.ok(workers.ticks > 0, "no layout tick came from a worker");
  });
});
