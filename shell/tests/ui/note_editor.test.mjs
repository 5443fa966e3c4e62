// The note editor in the window, on notes of a fixture vault opened in the editor view: heading levels
// and undo, the line-number gutter, task boxes, hidden heading markers, folds, front matter rows,
// link completion, markup kept as text; pasted, dropped and resized images, an image outside the
// vault; screenshots light and dark. Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { requireTools, sleep, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, policyViolations } from "./support.mjs";
import { openFixtureVault, noteId, screenshot, store } from "./frame_support.mjs";
import { KEY, find, press } from "./page_actions.mjs";

const HOME = "\uE011";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** A PNG of the size with a colour gradient, so a drawn image can be told from a broken one by eye. */
function gradientPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      rows.set([Math.round((255 * x) / width), 120, Math.round((255 * y) / height)], y * (width * 3 + 1) + 1 + x * 3);
    }
  }
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}
const PNG = gradientPng(200, 100);

const EVERY_DECORATION = [
  "---", "title: Every decoration", "tags: [demo, 'editor']", "---",
  "# Heading one",
  "Some **bold**, *italic*, ~~struck~~, ==marked== and `code` text with #tag and %%a comment%%.",
  "## Tasks", "- [ ] open", "- [x] done", "- [/] doing", "- [-] dropped", "- [!] important",
  "### Callout", "> [!warning] Careful", "> The body of the callout.",
  "### Math", "Inline $e^{i\\pi}+1=0$ and display $$\\int_0^1 x\\,dx$$", "",
  "### Links", "See [[Note|the note]], [[Missing]] and ![[Other note]].", "",
  "![[photo.PNG|160]]", "",
  "- list item", "  - child item", "- other", "", "end",
].join("\n");

const editorSelector = (id) => `.vt-editor-view[data-note-id='${id}'] .cm-editor`;

/** Opens the note in the editor view with the cursor at `cursor` (the editor takes the focus). */
async function openInEditor(session, path, cursor) {
  const id = await noteId(session, path);
  assert.ok(id, `no note ${path}`);
  await store(session, `v.stores.editorSettings.setPendingCursor(${JSON.stringify(id)}, ${cursor})`);
  await store(session, `v.stores.route.openNote(${JSON.stringify(id)})`);
  await waitFor(
    () => session.execute("return document.querySelector(arguments[0]) !== null && document.activeElement?.classList.contains('cm-content')", [editorSelector(id)]),
    10000,
    `${path} not in the editor`,
  );
  return id;
}

/** The editor's document (the page shows less of it: markers are hidden off the cursor line). */
const editorText = (session) =>
  session.execute("const e = document.querySelector('.vt-editor-view .cm-editor'); return e ? window.__vantorel.editorViewOf(e).state.doc.toString() : null");
const waitText = (session, expected, message) =>
  waitFor(async () => (await editorText(session)) === expected, 5000, `${message}: ${JSON.stringify(expected)}`);
const js = (session, script, args = []) => session.execute(script, args);
const typeText = (session, text) => press(session, [], [...text]);

test("keys, gutter, task boxes, headings, folds, front matter, completion and markup kept as text", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault } = await openFixtureVault(desktop, {
      "h.md": "#### a\nplain\n",
      "tasks.md": "# Title\n- [x] done\n- [/] doing\n\nend",
      "fm.md": "---\ntitle: x\ntags: [\"a\", 'b']\n---\nbody",
      "nofm.md": "--- \ntitle: x\n---\nbody",
      "folds.md": "# Top\n\n## Tasks\n- [ ] open\n- [!] important\n\n## After\n\n- list item\n  - child item\n- other\n",
      "complete.md": "# Complete\n",
      "Note.md": "# Note\n",
      "Nothing.md": "# Nothing\n",
      "Notebook/Notes on notes.md": "# Notes\n",
      "xss.md": "<img src=x onerror=\"window.__ran = 1\">\n\n<script>window.__ran = 2</script>\n\nend",
    });

    await t.test("Ctrl+A, Ctrl+2 sets level 2 on every line; one Ctrl+Z restores the text", async () => {
      await openInEditor(session, "h.md", 0);
      await press(session, [KEY.control], ["a"]);
      await press(session, [KEY.control], ["2"]);
      await waitText(session, "## a\n## plain\n## ", "levels not set");
      await press(session, [KEY.control], ["z"]);
      await waitText(session, "#### a\nplain\n", "not undone in one step");
      // Whatever the autosave wrote in between, the file ends as it began.
      await sleep(1200);
      assert.equal(readFileSync(join(vault, "h.md"), "utf8"), "#### a\nplain\n");
    });

    await t.test("the line-number gutter follows the setting", async () => {
      await store(session, "v.stores.editorSettings.setLineNumbers(false)");
      await waitFor(() => js(session, "return document.querySelector('.vt-editor-view .cm-gutters') === null"), 3000, "gutter still shown");
      assert.equal(await js(session, "return localStorage.getItem('vantorel.editor.lineNumbers')"), "false");
      await store(session, "v.stores.editorSettings.setLineNumbers(true)");
      await waitFor(() => js(session, "return document.querySelector('.vt-editor-view .cm-gutters') !== null"), 3000, "gutter not shown again");
    });

    await t.test("task boxes off the cursor line complete and clear; a heading hides its marker", async () => {
      await openInEditor(session, "tasks.md", 34);
      const heading = await js(session, "const h = document.querySelector('.cm-vt-h1'); return h && h.textContent");
      assert.equal(heading, "Title");
      await session.call("POST", `/element/${await find(session, ".cm-vt-task-check")}/click`, {});
      await waitText(session, "# Title\n- [ ] done\n- [/] doing\n\nend", "checkbox not cleared");
      await session.call("POST", `/element/${await find(session, ".cm-vt-task-state")}/click`, {});
      await waitText(session, "# Title\n- [ ] done\n- [x] doing\n\nend", "state box not completed");
      await waitFor(() => readFileSync(join(vault, "tasks.md"), "utf8").includes("- [x] doing"), 5000, "not saved");
    });

    await t.test("a heading's chevron folds its section and unfolds it", async () => {
      await openInEditor(session, "folds.md", 0);
      const chevron = "[...document.querySelectorAll('.cm-vt-fold-chevron')].find((c) => c.parentElement.textContent.includes('Tasks'))";
      assert.equal(await js(session, `return !!${chevron}`), true);
      await js(session, `${chevron}.click()`);
      await waitFor(() => js(session, "return document.querySelectorAll('.cm-foldPlaceholder').length === 1"), 3000, "not folded");
      const shown = await js(session, `return [document.querySelector('.cm-content').textContent, ${chevron}.classList.contains('cm-vt-fold-collapsed')]`);
      assert.ok(!shown[0].includes("important") && shown[0].includes("After"), shown[0]);
      assert.equal(shown[1], true);
      await js(session, `${chevron}.click()`);
      await waitFor(() => js(session, "return document.querySelectorAll('.cm-foldPlaceholder').length === 0"), 3000, "not unfolded");
      assert.equal(await editorText(session), readFileSync(join(vault, "folds.md"), "utf8"));
    });

    await t.test("front matter shows as rows; a first line with a trailing space is no front matter", async () => {
      await openInEditor(session, "fm.md", 37);
      const rows = await js(session, `return [...document.querySelectorAll('.cm-vt-frontmatter-row')].map((r) =>
        [r.querySelector('.cm-vt-frontmatter-key').textContent, r.querySelector('.cm-vt-frontmatter-value').textContent])`);
      assert.deepEqual(rows, [["title", "x"], ["tags", "a, b"]]);
      await openInEditor(session, "nofm.md", 20);
      assert.equal(await js(session, "return document.querySelector('.cm-vt-frontmatter') === null"), true);
    });

    await t.test("completion after [[No lists Note first and Enter writes the link", async () => {
      await openInEditor(session, "complete.md", 11);
      await typeText(session, "[[No");
      const labels = await waitFor(
        () => js(session, "return [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')].map((l) => l.textContent)").then((l) => l.length > 0 && l),
        5000,
        "no completion shown",
      );
      assert.equal(labels[0], "Note", JSON.stringify(labels));
      assert.ok(labels.includes("Nothing"), JSON.stringify(labels));
      // The list takes Enter only once it has been shown for a moment, as for a real typist.
      await sleep(200);
      await press(session, [], [KEY.enter]);
      await waitText(session, "# Complete\n[[Note]]", "link not completed");
    });

    await t.test("markup in a note stays text and runs nothing", async () => {
      await openInEditor(session, "xss.md", 0);
      await press(session, [KEY.control], ["\uE010"]);
      await sleep(300);
      const seen = await js(session, `return { images: document.querySelectorAll('.cm-content img, .cm-content script').length,
        ran: window.__ran ?? null, text: document.querySelector('.cm-content').textContent }`);
      assert.equal(seen.images, 0);
      assert.equal(seen.ran, null);
      assert.match(seen.text, /<img src=x onerror=/);
      assert.deepEqual(await policyViolations(session), []);
    });
  });
});

test("pasted and dropped files, image sizes and handles, an image outside the vault, screenshots", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const outside = join(desktop.home.root, "outside.png");
    writeFileSync(outside, PNG);
    const { session, vault } = await openFixtureVault(desktop, {
      "a/b/c.md": "# Paste here\n",
      "h.md": "#### a\nplain\n",
      "img.md": "Intro\n\n![[photo.PNG|300]]\n\nend",
      "outside.md": "Intro\n\n![[photo.PNG]] ![[linked.png]] ![[../outside.png]]\n\nend",
      "all.md": EVERY_DECORATION,
      "Note.md": "# Note\n",
      "photo.PNG": PNG,
    });
    symlinkSync(outside, join(vault, "linked.png"));
    await session.call("POST", "/window/rect", { width: 1280, height: 800 });
    const pastedIn = (folder) => readdirSync(folder).filter((f) => f.startsWith("Pasted image"));

    await t.test("a pasted PNG and an unnamed SVG are saved beside the note, embedded and drawn", async () => {
      await openInEditor(session, "a/b/c.md", 13);
      const paste = `const [b64, name, type] = arguments;
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], name, { type }));
        const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
        document.querySelector(".vt-editor-view .cm-content").dispatchEvent(event);
        return event.defaultPrevented;`;
      // The embed is written once the save has returned, so the file is complete by then.
      const embedded = (ext) =>
        waitFor(async () => (await editorText(session)).match(new RegExp(`!\\[\\[(Pasted image \\d{14}\\.${ext})\\]\\]`))?.[1], 5000, `${ext} not embedded`);
      const folder = join(vault, "a", "b");
      assert.equal(await js(session, paste, [PNG.toString("base64"), "image.png", "image/png"]), true);
      const png = await embedded("png");
      assert.deepEqual(readFileSync(join(folder, png)), PNG);
      assert.equal(await editorText(session), `# Paste here\n![[${png}]]`);

      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="red"/></svg>';
      assert.equal(await js(session, paste, [Buffer.from(svg).toString("base64"), "", "image/svg+xml"]), true);
      const svgName = await embedded("svg");
      assert.equal(readFileSync(join(folder, svgName), "utf8"), svg);
      assert.equal(await editorText(session), `# Paste here\n![[${png}]]![[${svgName}]]`);
      assert.deepEqual(pastedIn(folder).sort(), [png, svgName].sort());

      // Off their line both are drawn as images, not as note chips.
      await press(session, [KEY.control], [HOME]);
      const drawn = await waitFor(
        () => js(session, `const images = [...document.querySelectorAll('.cm-vt-embed-image img')];
          return images.length === 2 && images.every((i) => i.complete && i.naturalWidth > 0) && images.map((i) => i.dataset.target)`),
        5000,
        "pasted images not drawn",
      );
      assert.deepEqual(drawn, [png, svgName]);
      assert.equal(await js(session, "return document.querySelector('.cm-vt-embed') === null"), true);
    });

    await t.test("a Markdown file dropped on the editor is imported once by the window and not inserted", async () => {
      await openInEditor(session, "h.md", 0);
      const reached = await js(session, `const data = new DataTransfer();
        data.items.add(new File(["# from outside"], "x.md", { type: "text/markdown" }));
        const content = document.querySelector(".vt-editor-view .cm-content");
        const rect = content.getBoundingClientRect();
        let reached = 0;
        const seen = () => reached++;
        window.addEventListener("drop", seen);
        content.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true,
                                                       clientX: rect.left + 20, clientY: rect.top + 10 }));
        window.removeEventListener("drop", seen);
        return reached;`);
      assert.equal(reached, 1);
      await waitFor(() => existsSync(join(vault, "x.md")), 5000, "x.md not imported");
      // The window opens what it imported.
      let imported;
      await waitFor(async () => (imported = await noteId(session, "x.md")) !== undefined, 5000, "x.md not listed");
      await waitFor(() => js(session, "return document.querySelector(arguments[0]) !== null", [editorSelector(imported)]), 5000, "x.md not opened");
      await sleep(1000);
      assert.equal(readFileSync(join(vault, "x.md"), "utf8"), "# from outside");
      assert.deepEqual(readdirSync(vault).filter((f) => f.startsWith("x")), ["x.md"]);
      assert.equal(readFileSync(join(vault, "h.md"), "utf8"), "#### a\nplain\n");
      await openInEditor(session, "h.md", 0);
      assert.equal(await editorText(session), "#### a\nplain\n");
    });

    await t.test("an image embed's width and alt, its right handle and its source field", async () => {
      await openInEditor(session, "img.md", 0);
      const img = await waitFor(
        () => js(session, `const i = document.querySelector('.cm-vt-embed-image img');
          return i && i.complete && i.naturalWidth > 0 && { width: i.getBoundingClientRect().width, alt: i.alt }`),
        5000,
        "image not loaded",
      );
      assert.deepEqual(img, { width: 300, alt: "photo.PNG" });
      const handle = await find(session, '.cm-vt-handle[data-corner="br"]');
      await session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { [ELEMENT]: handle }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: -25, y: 0, duration: 50 },
        { type: "pointerMove", origin: "pointer", x: -25, y: 0, duration: 50 },
        { type: "pointerUp", button: 0 },
      ] }] });
      await session.call("DELETE", "/actions");
      await waitText(session, "Intro\n\n![[photo.PNG|250]]\n\nend", "not resized");
      // The drawn element is kept across the redraw the new text causes.
      assert.equal(await js(session, "return document.querySelectorAll('.cm-vt-embed-image').length"), 1);

      // The source field writes its text 200 ms after the last key.
      await js(session, "document.querySelector('.cm-vt-embed-image-code').click()");
      assert.equal(await js(session, "return document.activeElement.className"), "cm-vt-embed-source");
      const field = await find(session, ".cm-vt-embed-source");
      await session.call("POST", `/element/${field}/value`, { text: "\uE010\uE012\uE012\uE003\uE003\uE003180" });
      await waitText(session, "Intro\n\n![[photo.PNG|180]]\n\nend", "source not written");
      await waitFor(() => readFileSync(join(vault, "img.md"), "utf8").includes("|180]]"), 5000, "not saved");
    });

    await t.test("an image outside the vault, through a link or a climbing path, is drawn broken", async () => {
      await openInEditor(session, "outside.md", 0);
      const states = await waitFor(
        () => js(session, `const images = [...document.querySelectorAll('.cm-vt-embed-image img')];
          return images.length === 3 && images.every((i) => i.complete) && images.map((i) => [i.dataset.target, i.naturalWidth > 0])`),
        5000,
        "images not settled",
      );
      assert.deepEqual(states, [["photo.PNG", true], ["linked.png", false], ["../outside.png", false]]);
      // Each asked for its file inside the vault, never for a path outside it.
      const sources = await js(session, "return [...document.querySelectorAll('.cm-vt-embed-image img')].map((i) => decodeURIComponent(i.src))");
      for (const source of sources) assert.ok([vault, realpathSync(vault)].some((root) => source.includes(`${root}/`)) && !source.includes(".."), source);
    });

    await t.test("every decoration, light and dark", async () => {
      await store(session, "v.stores.editorSettings.setLineNumbers(false)");
      await openInEditor(session, "all.md", EVERY_DECORATION.length);
      await waitFor(() => js(session, "const i = document.querySelector('.cm-vt-embed-image img'); return i && i.complete && i.naturalWidth > 0"), 5000, "image not drawn");
      const shown = await js(session, `return ['.cm-vt-frontmatter-row', '.cm-vt-h1', '.cm-vt-task-check', '.cm-vt-task-state',
        '.cm-vt-fold-chevron', '.cm-vt-wikilink', '.cm-vt-embed', '.cm-vt-math-inline', '.cm-vt-embed-image']
        .filter((css) => !document.querySelector(css))`);
      assert.deepEqual(shown, []);
      for (const mode of ["light", "dark"]) {
        await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
        for (const [part, top] of [["top", "0"], ["end", "scroller.scrollHeight"]]) {
          await js(session, `const scroller = document.querySelector('.vt-editor-scroll'); scroller.scrollTop = ${top}`);
          await sleep(300);
          await screenshot(session, `note-editor-${mode}-${part}`);
        }
      }
      await store(session, "v.stores.theme.setThemeMode('auto')");
      assert.deepEqual(await policyViolations(session), []);
    });
  });
});
