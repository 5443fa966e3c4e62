// Checks of the note editor in the real window, on the page that hosts it alone. Build that page and a
// program that embeds it, then run the checks (screenshots go to $EDITOR_SHOTS, default /tmp/editor-shots):
//   (cd apps/desktop && EDITOR_HOST_OUT=$PWD/../../build-host-dist npx vite build --config tests/editor-host/vite.config.ts)
//   cmake -S . -B build-host -G Ninja -DVANTOREL_FRONTEND_DIST=$PWD/build-host-dist && cmake --build build-host --target vantorel
//   VANTOREL_BINARY=build-host/shell/vantorel node --test apps/desktop/tests/editor-host/window.check.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { launch, requireTools, sleep, startDisplay, tempHome, waitFor } from "../../../../testing/ui/harness.mjs";

const CTRL = "\uE009";
const SHOTS = process.env.EDITOR_SHOTS ?? "/tmp/editor-shots";
/** A 200×100 PNG with a colour gradient, so the drawn image can be seen. */
function gradientPng(width = 200, height = 100) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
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
const PNG = gradientPng();

function writeVault(root) {
  const vault = join(root, "vault");
  mkdirSync(join(vault, "a", "b"), { recursive: true });
  const notes = {
    "h.md": "#### a\nplain\n",
    "tasks.md": "# Title\n- [x] done\n- [/] doing\n\nend",
    "fm.md": "---\ntitle: x\ntags: [\"a\", 'b']\n---\nbody",
    "nofm.md": "--- \ntitle: x\n---\nbody",
    "a/b/c.md": "# Paste here\n",
    "Note.md": "# Note\n",
    "Nothing.md": "# Nothing\n",
    "img.md": "Intro\n\n![[photo.PNG|300]]\n\nend",
    "xss.md": "<img src=x onerror=\"window.__ran=1\">\n\nend",
    "all.md": [
      "---", "title: Every decoration", "tags: [demo, 'editor']", "---",
      "# Heading one", "Some **bold**, *italic*, ~~struck~~, ==marked== and `code` text with #tag and %%a comment%%.",
      "## Tasks", "- [ ] open", "- [x] done", "- [/] doing", "- [-] dropped", "- [!] important",
      "### Callout", "> [!warning] Careful", "> The body of the callout.",
      "### Math", "Inline $e^{i\\pi}+1=0$ and display $$\\int_0^1 x\\,dx$$", "",
      "### Links", "See [[Note|the note]], [[Missing]] and ![[Other note]].", "",
      "![[photo.PNG|160]]", "",
      "- list item", "  - child item", "- other", "", "end",
    ].join("\n"),
  };
  for (const [path, text] of Object.entries(notes)) writeFileSync(join(vault, path), text);
  writeFileSync(join(vault, "photo.PNG"), PNG);
  return vault;
}

test("the note editor in the real window", async (t) => {
  if (!requireTools(t)) return;
  mkdirSync(SHOTS, { recursive: true });
  const home = tempHome();
  const { display, child: xvfb } = await startDisplay();
  const run = await launch({ home, display });
  const s = run.session;
  try {
    await s.waitReady();
    const vault = writeVault(home.root);
    const opened = await s.invoke("vault_pick_existing", { path: vault });
    assert.equal(opened.ok, true, JSON.stringify(opened));
    await s.call("POST", "/window/rect", { width: 1280, height: 800 });

    const mount = async (path, options = {}) => {
      const out = await s.execute("return window.editorHost.mount(arguments[0])", [{ path, vault, ...options }]);
      await sleep(150);
      return out;
    };
    const text = () => s.execute("return window.editorHost.text()");
    const js = (script, args = []) => s.execute(script, args);
    const keys = async (...sequence) => {
      const actions = [];
      for (const step of sequence) {
        if (Array.isArray(step)) {
          for (const k of step) actions.push({ type: "keyDown", value: k });
          for (const k of [...step].reverse()) actions.push({ type: "keyUp", value: k });
        } else for (const ch of step) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
      }
      await s.call("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
      await s.call("DELETE", "/actions");
      await sleep(60);
    };
    const find = async (css) => Object.values(await s.call("POST", "/element", { using: "css selector", value: css }))[0];
    const click = async (css) => {
      await s.call("POST", `/element/${await find(css)}/click`, {});
      await sleep(80);
    };

    await t.test("Ctrl+A, Ctrl+2 sets level 2 on every line in one undo step", async () => {
      await mount("h.md", { cursor: 0 });
      await keys([CTRL, "a"], [CTRL, "2"]);
      assert.equal(await text(), "## a\n## plain\n## ");
      await keys([CTRL, "z"]);
      assert.equal(await text(), "#### a\nplain\n");
      await keys([CTRL, "s"]);
      await waitFor(async () => readFileSync(join(vault, "h.md"), "utf8") === "#### a\nplain\n", 3000, "saved");
    });

    await t.test("line numbers follow the flag", async () => {
      await mount("h.md", { lineNumbers: false });
      assert.equal(await js("return document.querySelector('.cm-gutters') === null"), true);
      await mount("h.md", { lineNumbers: true });
      assert.equal(await js("return document.querySelector('.cm-gutters') !== null"), true);
    });

    await t.test("task boxes off the cursor line and headings without their marker", async () => {
      await mount("tasks.md", { cursor: 38 });
      assert.equal(await js("const h = document.querySelector('.cm-vt-h1'); return h && h.textContent"), "Title");
      await click(".cm-vt-task-check");
      assert.match(await text(), /^# Title\n- \[ \] done\n/);
      await click(".cm-vt-task-state");
      assert.match(await text(), /\n- \[x\] doing\n/);
    });

    await t.test("front matter shows as rows; a marker with a trailing space is no front matter", async () => {
      await mount("fm.md", { cursor: 37 });
      const rows = await js(`return [...document.querySelectorAll('.cm-vt-frontmatter-row')].map((r) =>
        [r.children[0].textContent, r.children[1].textContent])`);
      assert.deepEqual(rows, [["title", "x"], ["tags", "a, b"]]);
      await mount("nofm.md", { cursor: 20 });
      assert.equal(await js("return document.querySelector('.cm-vt-frontmatter') === null"), true);
    });

    await t.test("pasted images are saved beside the note and embedded", async () => {
      await mount("a/b/c.md", { cursor: 13 });
      const paste = `const [b64, name, type] = arguments;
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], name, { type }));
        const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
        document.querySelector(".cm-content").dispatchEvent(event);
        return event.defaultPrevented;`;
      assert.equal(await js(paste, [PNG.toString("base64"), "image.png", "image/png"]), true);
      const saved = await waitFor(() => readdirSync(join(vault, "a", "b")).find((f) => /^Pasted image \d{14}\.png$/.test(f)), 5000, "png saved");
      assert.deepEqual(readFileSync(join(vault, "a", "b", saved)), PNG);
      await waitFor(async () => (await text()).includes(`![[${saved}]]`), 3000, "png embedded");

      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="red"/></svg>';
      await sleep(1100); // a new second, so the two pasted names differ
      assert.equal(await js(paste, [Buffer.from(svg).toString("base64"), "", "image/svg+xml"]), true);
      const svgName = await waitFor(() => readdirSync(join(vault, "a", "b")).find((f) => /^Pasted image \d{14}\.svg$/.test(f)), 5000, "svg saved");
      await waitFor(async () => (await text()).includes(`![[${svgName}]]`), 3000, "svg embedded");
      await keys([CTRL, "\uE011"]);
      const drawn = await js(`return [...document.querySelectorAll('.cm-vt-embed-image img')].map((i) => i.dataset.target)`);
      assert.ok(drawn.includes(svgName), JSON.stringify(drawn));
      assert.equal(await js("return document.querySelector('.cm-vt-embed') === null"), true);
    });

    await t.test("a dropped Markdown file is not inserted", async () => {
      await mount("h.md", { cursor: 0 });
      const dropped = await js(`const data = new DataTransfer();
        data.items.add(new File(["# from outside"], "x.md", { type: "text/markdown" }));
        const rect = document.querySelector(".cm-content").getBoundingClientRect();
        const event = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true,
                                              clientX: rect.left + 20, clientY: rect.top + 10 });
        let reached = 0;
        const seen = () => reached++;
        window.addEventListener("drop", seen);
        document.querySelector(".cm-content").dispatchEvent(event);
        window.removeEventListener("drop", seen);
        return reached;`);
      assert.equal(dropped, 1);
      await sleep(300);
      assert.equal(await text(), "#### a\nplain\n");
    });

    await t.test("an image embed's size and its right handle", async () => {
      await mount("img.md", { cursor: 0 });
      const img = await waitFor(() => js(`const i = document.querySelector('.cm-vt-embed-image img');
        return i && i.complete && i.naturalWidth > 0 && { width: i.clientWidth, alt: i.alt }`), 5000, "image loaded");
      assert.deepEqual(img, { width: 300, alt: "photo.PNG" });
      const handle = await find('.cm-vt-handle[data-corner="br"]');
      await s.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": handle }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: -25, y: 0, duration: 50 },
        { type: "pointerMove", origin: "pointer", x: -25, y: 0, duration: 50 },
        { type: "pointerUp", button: 0 },
      ] }] });
      await s.call("DELETE", "/actions");
      await waitFor(async () => (await text()).includes("![[photo.PNG|250]]"), 3000, `resized: ${await text()}`);

      // The source field writes its text 200 ms after the last key, keeping the drawn element.
      await js("document.querySelector('.cm-vt-embed-image-code').click()");
      const field = await find(".cm-vt-embed-source");
      assert.equal(await js("return document.activeElement.className"), "cm-vt-embed-source");
      await s.call("POST", `/element/${field}/value`, { text: "\uE010\uE012\uE012\uE003\uE003\uE003180" });
      await waitFor(async () => (await text()).includes("![[photo.PNG|180]]"), 2000, `source written: ${await text()}`);
    });

    await t.test("completion lists Note first after [[No", async () => {
      await mount("h.md", { cursor: 13 });
      await keys("[[No");
      const labels = await waitFor(() => js(`return [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')]
        .map((l) => l.textContent)`).then((l) => l.length > 0 && l), 3000, "completion shown");
      assert.equal(labels[0], "Note", JSON.stringify(labels));
      await sleep(200); // the completion ignores Enter for a moment after it changes, as for a real typist
      await keys("\uE007");
      assert.equal(await text(), "#### a\nplain\n[[Note]]");
    });

    await t.test("markup in a note stays text and runs nothing", async () => {
      await mount("xss.md", { cursor: 0 });
      await sleep(300);
      assert.equal(await js("return document.querySelector('.cm-content img') === null && window.__ran === undefined"), true);
      assert.match(await js("return document.querySelector('.cm-content').textContent"), /<img src=x onerror=/);
    });

    await t.test("screenshots, light and dark", async () => {
      for (const dark of [false, true]) {
        await mount("all.md", { cursor: 100000, dark, lineNumbers: false });
        await js("document.getElementById('root').scrollTop = 0");
        await sleep(600);
        const shot = await s.call("GET", "/screenshot");
        writeFileSync(join(SHOTS, dark ? "editor-dark.png" : "editor-light.png"), Buffer.from(shot, "base64"));
      }
      assert.ok(existsSync(join(SHOTS, "editor-dark.png")));
    });
  } finally {
    await run.close();
    await xvfb.kill();
    home.remove();
  }
});
