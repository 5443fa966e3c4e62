// The read view through the window, in read mode on a fixture vault: task boxes checked on disk,
// heading folds, in-note find, nested and missing embeds, diagrams loaded only when needed, a
// hostile note alone and embedded, and the click rules; screenshots light and dark.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, policyViolations } from "./support.mjs";
import { openFixtureVault, store, noteId, screenshot } from "./frame_support.mjs";

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);
const HOSTILE =
  '<script>window.__hit = "script"</script>\n\n<img src=x onerror="window.__hit = \'img\'">\n\n' +
  '<meta http-equiv="refresh" content="0;url=https://example.com/">\n\n<base href="https://example.com/">\n\n' +
  '<iframe src="https://example.com/"></iframe>\n\n<form action="https://example.com/"><button>go</button></form>\n\n' +
  '<style>body { display: none }</style>\n\n<a href="javascript:window.__hit = \'link\'">j</a>\n\n![[pic.png]]\n\nmath $x^2$\n';
const FILLER = Array.from({ length: 80 }, (_, i) => `Filler paragraph ${i}.`).join("\n\n");
const EVERYTHING = [
  "---\ntags: [demo, read]\nstatus: draft\n---",
  "# Heading one",
  "Text with **bold**, *italic*, ~~strike~~, ==mark==, `code`, a [[Other]] link, #topic and $e^{i\\pi}$.",
  "## Lists",
  "- item\n  - child\n- [ ] open task\n- [x] done task\n- [/] doing\n- [!] urgent\n- [?] question\n- [-] dropped\n\n1. first\n2. second",
  "> [!note] A callout\n> with a body",
  "> a quote",
  "```js\nconst answer = 42;\n```",
  "| a | b |\n|---|---|\n| 1 | 2 |",
  "$$\n\\int_0^1 x\\,dx\n$$",
  "A footnote[^1].\n\n[^1]: The note.",
  "A block ^blk",
  "![[pic.png]]",
  "![[Other]]",
  "```mermaid\ngraph TD; A-->B\n```",
].join("\n\n");

const files = {
  "Tasks.md": "```\n- [ ] fake\n```\n- [ ] a\n- [ ] b\n\n- [/] doing\n",
  "Commented.md": "<!--\n- [ ] c\n-->\n- [ ] a\n- [ ] b\n",
  "Fold.md": "## A\n\none\n\n### B\n\ntwo\n\n## C\n\nthree\n",
  "Find.md": "aaaa\n",
  "Self.md": "self text\n\n![[Self]]\n",
  "Missing.md": "![[Nowhere]]\n",
  "Plain.md": "# Plain\n\nNo diagram here.\n",
  "Diagram.md": "```mermaid\ngraph TD; A-->B\n```\n\n```mermaid\nthis is %%% not a diagram\n```\n",
  "Hostile.md": HOSTILE,
  "Host.md": "# Host\n\n![[Hostile]]\n",
  "Links.md": `#topic [[Other]] [block](#^abc) [site](https://example.com/page)\n\n${FILLER}\n\npara ^abc\n\n${FILLER}\n`,
  "Other.md": "# Other\n",
  "Everything.md": EVERYTHING,
};

// Opens the note in the editor, then switches to read mode as the mode toggle does, and waits
// for the page with its passes done.
async function openRead(session, id) {
  await store(session, "v.stores.editorSettings.setEditorMode('edit')");
  await store(session, `v.stores.route.openNote(${JSON.stringify(id)})`);
  await waitFor(
    async () => session.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .cm-content`) !== null", [id]),
    5000,
    "editor not shown",
  );
  await sleep(300);
  await session.execute("document.querySelector('.vt-editor-view .vt-mode-toggle').click()");
  await waitFor(
    async () => session.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .vt-read-view`) !== null", [id]),
    5000,
    "read view not shown",
  );
  await sleep(300);
}

const page = (session, script, args = []) => session.execute(script, args);
const clickSelector = (session, selector, index = 0) =>
  page(session, "document.querySelectorAll(arguments[0])[arguments[1]].click()", [selector, index]);

test("tasks, folding, find, embeds, diagrams, hostile notes and clicks in read mode", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session, vault } = await openFixtureVault(desktop, { ...files, "pic.png": PNG });
    const id = async (path) => noteId(session, path);
    const read = (name) => readFileSync(join(vault, name), "utf8");

    // A page without a diagram loads no mermaid chunk. This WebKit lists no resource entries for
    // the app's own scheme, so the mark the chunk leaves when it runs is the signal; the preload
    // links the bundle adds are checked as well.
    await openRead(session, await id("Plain.md"));
    const mermaidLoads = () =>
      page(session, "return performance.getEntriesByName('vantorel:mermaid-loaded').length");
    const mermaidChunks = () =>
      page(session, "return performance.getEntriesByType('resource').filter((e) => /mermaid/i.test(e.name)).length + document.querySelectorAll('script[src*=mermaid], link[href*=mermaid]').length");
    assert.equal(await mermaidLoads(), 0);
    assert.equal(await mermaidChunks(), 0);

    // The second box ticks only "- [ ] b"; the fenced line is no box; "- [/]" is a state badge.
    await openRead(session, await id("Tasks.md"));
    assert.equal(await page(session, "return document.querySelectorAll('.vt-read-view input[type=checkbox]').length"), 2);
    assert.equal(await page(session, "return document.querySelector('.vt-read-view .vt-task-state')?.dataset.state"), "/");
    await clickSelector(session, ".vt-read-view input[data-task-index]", 1);
    await waitFor(async () => read("Tasks.md") === "```\n- [ ] fake\n```\n- [ ] a\n- [x] b\n\n- [/] doing\n", 5000, "task not written");

    // A task inside a comment puts the boxes and the text out of step: clicks change nothing.
    await openRead(session, await id("Commented.md"));
    await clickSelector(session, ".vt-read-view input[data-task-index]", 1);
    await clickSelector(session, ".vt-read-view input[data-task-index]", 0);
    await sleep(1500);
    assert.equal(read("Commented.md"), files["Commented.md"]);

    // Folding an h2 hides up to the next h2; expanding it keeps the folded h3's section hidden.
    await openRead(session, await id("Fold.md"));
    const hidden = () => page(session, "return [...document.querySelector('.vt-read-view').children].filter((e) => getComputedStyle(e).display === 'none').map((e) => e.textContent)");
    await clickSelector(session, ".vt-read-view h3 > .vt-fold-chevron");
    await clickSelector(session, ".vt-read-view h2 > .vt-fold-chevron");
    assert.deepEqual(await hidden(), ["one", "B", "two"]);
    await clickSelector(session, ".vt-read-view h2 > .vt-fold-chevron");
    assert.deepEqual(await hidden(), ["two"]);

    // Find through the document events.
    await openRead(session, await id("Find.md"));
    await page(session, "window.__counts = []; document.addEventListener('vantorel:search-count', (e) => window.__counts.push(`${e.detail.current}/${e.detail.total}`))");
    const send = (name, detail) => page(session, "document.dispatchEvent(new CustomEvent(arguments[0], { detail: arguments[1] }))", [name, detail ?? null]);
    await send("vantorel:search-set", { query: "aa" });
    await send("vantorel:search-next");
    await send("vantorel:search-next");
    await send("vantorel:search-set", { query: "zz" });
    assert.deepEqual(await page(session, "return window.__counts"), ["1/2", "2/2", "1/2", "0/0"]);
    await send("vantorel:search-close");

    // A self-embedding note: two nested bodies, the third still loading; a missing note says so.
    await openRead(session, await id("Self.md"));
    const bodies = () => page(session, "return [...document.querySelectorAll('.vt-read-view .vt-transclusion-body')].map((b) => b.getAttribute('data-loading'))");
    await waitFor(async () => (await bodies()).length === 3, 5000, "embeds not filled");
    await sleep(300);
    assert.deepEqual(await bodies(), [null, null, "true"]);
    await openRead(session, await id("Missing.md"));
    await waitFor(async () => (await page(session, "return document.querySelector('.vt-read-view .vt-transclusion-missing')?.textContent")) === "(not found)", 5000, "no missing text");

    // Diagrams: a drawn one and the error text of a broken one.
    await openRead(session, await id("Diagram.md"));
    await waitFor(async () => page(session, "return document.querySelector('.vt-read-view div.vt-mermaid svg') !== null"), 15000, "no diagram");
    await waitFor(async () => (await page(session, "return document.querySelector('.vt-read-view .vt-mermaid-error')?.textContent")) === "Mermaid: 構文エラー", 5000, "no error text");
    assert.equal(await mermaidLoads(), 1);

    // A hostile note alone and embedded: nothing runs, nothing navigates, its image and math show.
    const startUrl = await page(session, "return location.href");
    for (const name of ["Hostile.md", "Host.md"]) {
      await openRead(session, await id(name));
      await waitFor(async () => page(session, "const img = document.querySelector('.vt-read-view img.vt-embed-image'); return !!img && img.complete && img.naturalWidth > 0"), 5000, `image not loaded in ${name}`);
      assert.ok(await page(session, "return document.querySelector('.vt-read-view .katex') !== null"), `no math in ${name}`);
      await sleep(3000);
      assert.equal(await page(session, "return window.__hit ?? null"), null);
      assert.equal(await page(session, "return location.href"), startUrl);
      assert.equal(await page(session, "return document.querySelectorAll('.vt-editor-view :is(script, meta, base, iframe, form, style), base, meta[http-equiv]').length"), 0);
      assert.equal(
        await page(session, "return [...document.querySelectorAll('.vt-editor-view *')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length"),
        0,
      );
      assert.equal(await page(session, "return [...document.querySelectorAll('.vt-read-view a')].filter((a) => /^javascript:/i.test(a.getAttribute('href') ?? '')).length"), 0);
    }

    // Clicks: "#^abc" scrolls to the block, the web link goes to the opener once, the tag to the
    // vault view filtered, [[Other]] opens Other.
    await openRead(session, await id("Links.md"));
    await page(session, `
      window.__opened = [];
      const handler = window.webkit.messageHandlers.ipc;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (message) => {
        if (message.cmd === "plugin:opener|open_url") {
          window.__opened.push(message.args.url);
          return Promise.resolve({ ok: true, data: null });
        }
        return post(message);
      };`);
    await clickSelector(session, ".vt-read-view a[href*='abc']");
    await waitFor(async () => page(session, "const box = document.querySelector('.vt-editor-scroll'); const top = document.getElementById('^abc').getBoundingClientRect().top - box.getBoundingClientRect().top; return box.scrollTop > 0 && Math.abs(top) < 40"), 15000, "not scrolled to the block");
    await clickSelector(session, ".vt-read-view a[href^='https']");
    await waitFor(async () => (await page(session, "return window.__opened.length")) > 0, 15000, "opener not called");
    await sleep(300);
    assert.deepEqual(await page(session, "return window.__opened"), ["https://example.com/page"]);
    assert.equal(await page(session, "return location.href"), startUrl);

    const otherId = await id("Other.md");
    await clickSelector(session, ".vt-read-view a.vt-wikilink");
    await waitFor(async () => page(session, "return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}']`) !== null", [otherId]), 5000, "Other not opened");
    await openRead(session, await id("Links.md"));
    await clickSelector(session, ".vt-read-view span.vt-tag");
    await waitFor(async () => (await routeKind(session)) === "vault", 3000, "no vault view");
    assert.equal(await store(session, "v.stores.vaultPrefs.filterTag()"), "topic");
    await store(session, "v.stores.vaultPrefs.setFilterTag(null)");

    // Every construct, light and dark.
    await openRead(session, await id("Everything.md"));
    await waitFor(async () => page(session, "return document.querySelector('.vt-read-view div.vt-mermaid svg') !== null"), 15000, "no diagram");
    for (const mode of ["light", "dark"]) {
      await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
      await sleep(300);
      await screenshot(session, `read-view-${mode}`);
    }
    await store(session, "v.stores.theme.setThemeMode('light')");
    // Two pages with diagrams, one load of the library.
    assert.equal(await mermaidLoads(), 1);
    assert.deepEqual(await policyViolations(session), []);
  });
});
