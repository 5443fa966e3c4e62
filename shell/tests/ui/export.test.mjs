// HTML and PDF export from the editor's note actions menu, through the window: the save dialog
// answered by the scripted dialogs, the written files read back, "Open" handed to a test handler,
// and a write to a path the dialog never returned refused.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots and the PDF's first page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { requireTools, waitFor, sleep, browse, MINI_BROWSER } from "../../../testing/ui/harness.mjs";
import { withDesktop, dist, policyViolations } from "./support.mjs";
import { openFixtureVault, store, noteId, chooseMenuItem, screenshot } from "./frame_support.mjs";
import { scriptedDialogs } from "./page_actions.mjs";

const TOOLS = ["Xvfb", "WebKitWebDriver", MINI_BROWSER, "pdfinfo", "pdftoppm"];

// A handler that records what it is started with, made the default for HTML and PDF files.
function installOpener(home) {
  const received = join(home.root, "opened.txt");
  const handler = join(home.root, "opener.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${received}'\n`);
  chmodSync(handler, 0o755);
  const applications = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "vantorel-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${handler} %u\nMimeType=text/html;application/pdf;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\ntext/html=vantorel-test-opener.desktop\napplication/pdf=vantorel-test-opener.desktop\n",
  );
  return received;
}

async function openInEditor(session, path) {
  const id = await noteId(session, path);
  await store(session, `v.stores.route.openNote(${JSON.stringify(id)})`);
  await waitFor(() => session.execute("return document.querySelector('.vt-editor-view .cm-content') !== null"), 5000, "editor not shown");
}

async function exportFromMenu(session, label) {
  await session.execute("document.querySelector('.vt-note-actions').click()");
  await waitFor(() => session.execute("return document.querySelector('.vt-context-menu') !== null"), 3000, "no note actions menu");
  await chooseMenuItem(session, label);
}

const toasts = (session) =>
  store(session, "v.services.toasts.toasts().map((toast) => ({ kind: toast.kind, message: toast.message, actions: toast.actions.map((a) => a.label) }))");
const clearToasts = (session) => store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
const offScreenHosts = (session) => session.execute("return document.querySelectorAll('body > div > .export-prose').length");

function shotPath(home, name) {
  const folder = process.env.VANTOREL_UI_SCREENSHOTS ?? home.root;
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}

const TITLE = "a<b&c";
const HOSTILE_NOTE =
  `---\ntitle: "${TITLE}"\nsecret: front-matter-only\n---\n` +
  'Body text <img src=x onerror="document.title=1"> and <a href="javascript:alert(1)">a bad link</a>.\n\n' +
  '<meta http-equiv="refresh" content="0;url=https://evil.example"><form action="https://evil.example"><input name=q></form>\n\n' +
  "> [!note] Callout title\n> Callout body\n\n" +
  "| a | b |\n|---|---|\n| 1 | 2 |\n\n" +
  "```js\nconst x = 1;\n```\n\n" +
  "$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n#tag and `code`\n";

test("HTML export: the dialog's proposal, cancel, the written page, Open, a refused path", async (t) => {
  if (!requireTools(t, TOOLS)) return;
  await withDesktop(async (desktop) => {
    const received = installOpener(desktop.home);
    const dialogs = scriptedDialogs(desktop.home);
    // A note's title is its file name; the front matter repeats it, and must not be exported.
    const { session } = await openFixtureVault(desktop, { [`${TITLE}.md`]: HOSTILE_NOTE }, "Vault", { env: dialogs.env });
    const out = join(desktop.home.root, "out");
    mkdirSync(out);
    const target = join(out, "export.html");
    await openInEditor(session, `${TITLE}.md`);

    // Cancelled: the dialog got the proposal, nothing is written and no toast shows.
    dialogs.answer(null);
    await exportFromMenu(session, "Export to HTML…");
    await waitFor(() => dialogs.logged().length === 1, 5000, "save dialog not asked");
    assert.deepEqual(dialogs.logged()[0], { defaultPath: `${TITLE}.html`, filters: [{ name: "HTML", extensions: ["html"] }] });
    await sleep(500);
    assert.deepEqual(await toasts(session), []);
    assert.equal(existsSync(target), false);

    // Chosen: the page is written, and the success toast offers to open it.
    dialogs.answer(target);
    await exportFromMenu(session, "Export to HTML…");
    await waitFor(async () => (await toasts(session)).length > 0, 10000, "no toast after export");
    assert.deepEqual(await toasts(session), [{ kind: "success", message: "Exported.", actions: ["Open", "Show in folder"] }]);
    const html = readFileSync(target, "utf8");
    assert.ok(html.startsWith('<!doctype html>\n<html lang="ja">\n'), html.slice(0, 80));
    assert.ok(html.includes("<title>a&lt;b&amp;c</title>"));
    assert.ok(html.includes("<h1>a&lt;b&amp;c</h1>"));
    for (const gone of ["front-matter-only", "secret:", "onerror", "javascript:", "http-equiv", "<form", "<script"]) {
      assert.equal(html.includes(gone), false, `the page holds ${gone}`);
    }
    assert.ok(html.includes("Body text") && html.includes("a bad link") && html.includes("Callout title"));
    assert.match(html, /<div class="vt-math-block"><span class="katex-display">/);
    // KaTeX's fonts are addressed as the emitted files of the front end.
    const fonts = [...html.matchAll(/url\((\/assets\/KaTeX_[^)]+)\)/g)].map((m) => m[1]);
    assert.ok(fonts.length > 10, "KaTeX font URLs");
    for (const font of fonts) assert.ok(existsSync(join(dist, font)), `${font} is not a front-end file`);

    // "Open" hands the file's URI to the system's handler for HTML.
    await session.execute(
      "[...document.querySelectorAll('.vt-toast-action')].find((button) => button.textContent === 'Open').click()",
    );
    await waitFor(() => existsSync(received), 10000, "handler not started");
    // GIO passes a local file to a handler as its URI or as its path.
    const handed = readFileSync(received, "utf8").split("\n").filter(Boolean);
    assert.equal(handed.length, 1);
    assert.ok([pathToFileURL(target).href, target].includes(handed[0]), handed[0]);

    // The page alone cannot name a file to write.
    const stray = join(out, "stray.html");
    const refused = await session.invoke("export_write", { path: stray, content: "<p>x</p>" });
    assert.deepEqual(refused, {
      ok: false,
      error: { kind: "InvalidArg", message: `write ${stray}: not a file chosen in the save dialog`, retriable: false },
    });
    assert.equal(existsSync(stray), false);
    assert.deepEqual(await policyViolations(session), []);

    // The exported file opened as a user would, outside the program, in the window's engine,
    // with the desktop light and dark: the page keeps its own light look.
    for (const [mode, theme] of [["light", "Adwaita"], ["dark", "Adwaita:dark"]]) {
      const browser = await browse({ display: desktop.display, env: { ...desktop.home.env, GTK_THEME: theme } });
      try {
        const page = browser.session;
        await page.url(pathToFileURL(target).href);
        await waitFor(async () => (await page.execute("return document.title")) === TITLE, 10000, "exported page not shown");
        assert.equal(await page.execute("return matchMedia('(prefers-color-scheme: dark)').matches"), mode === "dark");
        await page.execute("await document.fonts.ready");
        assert.equal(await page.execute("return getComputedStyle(document.querySelector('.vt-callout')).borderLeftColor"), "rgb(74, 144, 226)");
        assert.equal(await page.execute("return getComputedStyle(document.body).backgroundColor"), "rgb(255, 255, 255)");
        assert.equal(await page.execute("return document.querySelectorAll('script, [onerror], a[href^=\"javascript:\"]').length"), 0);
        await screenshot(page, `export-html-page-${mode}`);
      } finally {
        await browser.close();
      }
    }
  });
});

const LONG_NOTE =
  "The area under the curve:\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n" +
  Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}: the quick brown fox jumps over the lazy dog, again and again, line after line.`).join("\n\n") +
  "\n\nInline $e^{i\\pi} + 1 = 0$ at the end.\n";

test("PDF export of a long note with mathematics: A4 pages, the host removed", async (t) => {
  if (!requireTools(t, TOOLS)) return;
  await withDesktop(async (desktop) => {
    const dialogs = scriptedDialogs(desktop.home);
    const { session } = await openFixtureVault(desktop, { "Long.md": LONG_NOTE }, "Vault", { env: dialogs.env });
    const target = join(desktop.home.root, "long.pdf");
    await openInEditor(session, "Long.md");

    dialogs.answer(target);
    await exportFromMenu(session, "Export to PDF…");
    await waitFor(async () => (await toasts(session)).length > 0, 90000, "no toast after PDF export");
    assert.deepEqual(await toasts(session), [{ kind: "success", message: "Exported.", actions: ["Open", "Show in folder"] }]);
    assert.deepEqual(dialogs.logged(), [{ defaultPath: "Long.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] }]);
    assert.equal(await offScreenHosts(session), 0);

    const bytes = readFileSync(target);
    assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-");
    const boxes = [...bytes.toString("latin1").matchAll(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/g)];
    assert.ok(boxes.length >= 2, "fewer than two pages");
    for (const [, width, height] of boxes) {
      assert.ok(Math.abs(Number(width) - 595.28) < 0.01 && Math.abs(Number(height) - 841.89) < 0.01, `MediaBox ${width} ${height}`);
    }
    const info = execFileSync("pdfinfo", [target], { encoding: "utf8" });
    assert.ok(Number(/^Pages:\s+(\d+)/m.exec(info)[1]) >= 2, info);
    assert.match(info, /^Page size:\s+595\.2\d* x 841\.89\d* pts \(A4\)/m);
    // The first page as an image, to be looked at.
    execFileSync("pdftoppm", ["-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", target, shotPath(desktop.home, "export-pdf-page1")]);

    // A failed write ends as the error toast; the host is gone as well.
    await clearToasts(session);
    dialogs.answer(join(desktop.home.root, "missing-folder", "x.pdf"));
    await exportFromMenu(session, "Export to PDF…");
    await waitFor(async () => (await toasts(session)).length > 0, 90000, "no toast after the failed export");
    assert.deepEqual(await toasts(session), [{ kind: "error", message: "Export failed.", actions: [] }]);
    assert.equal(await offScreenHosts(session), 0);
    assert.deepEqual(await policyViolations(session), []);
  });
});
