// The onboarding screen through the window: creating and opening vaults with scripted folder
// pickers, the error texts by kind, and the MCP step with its copy button and finish.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, sleep, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind } from "./support.mjs";
import { click, clipboardText, exists, scriptedDialogs, setThemeAndShoot, store, waitText } from "./page_actions.mjs";

const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");
const errorBox = ".vt-onboarding-error-text";

async function startOnOnboarding(desktop, dialogs) {
  const run = await desktop.start({ env: dialogs.env });
  await run.session.waitReady();
  await waitFor(async () => (await routeKind(run.session)) === "onboarding", 10000, "no onboarding route");
  await run.session.rect({ width: 1280, height: 800 });
  return run.session;
}

const buttonsEnabled = (session) =>
  session.execute(`return [...document.querySelectorAll(".vt-onboarding-open, .vt-onboarding-create")].map((b) => !b.disabled);`);

test("create in English: the picker's options, the first note, the MCP step, copy and skip", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const dialogs = scriptedDialogs(desktop.home);
    const session = await startOnOnboarding(desktop, dialogs);
    await setThemeAndShoot(session, "onboarding-first-step");

    const vault = join(desktop.home.env.HOME, "Notes", "deep", "New Vault");
    dialogs.answer(vault);
    await click(session, ".vt-onboarding-create");
    await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route");
    assert.deepEqual(dialogs.logged(), [
      { directory: true, multiple: false, defaultPath: join(desktop.home.env.HOME, "Documents", "Vantorel"), title: "Create New Vault" },
    ]);
    const welcome = join(vault, "Welcome.md");
    assert.equal(statSync(welcome).size, 969);
    assert.equal(sha256(welcome), "ef3f720bda2442bd3586327c73a71c0886ffbbc77ad9e185c9b809214d97351f");
    assert.equal(await store(session, "v.stores.stores.vaultPath()"), realpathSync(vault));

    // The MCP step lies over the vault route and shows the back end's snippet.
    assert.equal(await exists(session, ".vt-mcp-step"), true);
    const snippet = (await session.invoke("mcp_config")).value.snippet;
    await waitText(session, ".vt-mcp-snippet", snippet);
    await setThemeAndShoot(session, "onboarding-mcp-step");

    // Escape and a click on the dimmed layer do not close it.
    await session.execute(`document.querySelector(".vt-mcp-step").click(); window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`);
    assert.equal(await exists(session, ".vt-mcp-step"), true);

    await click(session, ".vt-mcp-copy");
    const copiedAt = Date.now();
    await waitText(session, ".vt-mcp-copy-label", "Copied", 1000);
    assert.equal(await clipboardText(session), snippet);
    await waitText(session, ".vt-mcp-copy-label", "Copy", 3000);
    const elapsed = Date.now() - copiedAt;
    assert.ok(elapsed >= 1400 && elapsed < 2600, `back to Copy after ${elapsed} ms`);

    assert.equal(await session.execute(`return localStorage.getItem("vantorel.onboarded");`), null);
    await click(session, ".vt-mcp-skip");
    assert.equal(await session.execute(`return localStorage.getItem("vantorel.onboarded");`), "1");
    assert.equal(await exists(session, ".vt-mcp-step"), false);
    assert.equal(await routeKind(session), "vault");
  });
});

test("error texts by kind, Dismiss, a cancelled picker, and Open when already onboarded", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const home = desktop.home.env.HOME;
    const obsidian = join(home, "Obsidian");
    mkdirSync(join(obsidian, ".obsidian"), { recursive: true });
    writeFileSync(join(obsidian, "note.md"), "# Note\n");
    const occupied = join(home, "Occupied");
    mkdirSync(occupied);
    writeFileSync(join(occupied, "a.txt"), "a");
    const plainFile = join(home, "plain.txt");
    writeFileSync(plainFile, "plain");
    const existing = join(home, "Existing");
    mkdirSync(existing);
    writeFileSync(join(existing, "hello.md"), "# Hello\n");

    const dialogs = scriptedDialogs(desktop.home);
    const session = await startOnOnboarding(desktop, dialogs);

    const cases = [
      [".vt-onboarding-create", obsidian, "This folder looks like an Obsidian Vault. Use Open Existing Folder to open it."],
      [".vt-onboarding-create", occupied, "The destination folder is not empty. Please choose an empty folder, or use Open Existing Folder instead."],
      [".vt-onboarding-open", plainFile, "The selected folder cannot be used as a vault."],
    ];
    for (const [button, answer, expected] of cases) {
      dialogs.answer(answer);
      await click(session, button);
      await waitText(session, errorBox, expected);
      assert.deepEqual(await buttonsEnabled(session), [true, true]);
      assert.equal(await routeKind(session), "onboarding");
    }
    await setThemeAndShoot(session, "onboarding-error");
    await click(session, ".vt-onboarding-dismiss");
    assert.equal(await exists(session, ".vt-onboarding-error"), false);

    for (const button of [".vt-onboarding-open", ".vt-onboarding-create"]) {
      const calls = dialogs.logged().length;
      dialogs.answer(null);
      await click(session, button);
      await waitFor(async () => dialogs.logged().length === calls + 1, 5000, "picker not asked");
      await sleep(200);
      assert.equal(await exists(session, ".vt-onboarding-error"), false);
      assert.deepEqual(await buttonsEnabled(session), [true, true]);
    }
    assert.deepEqual(dialogs.logged().at(-2), { directory: true, multiple: false });

    await session.execute(`localStorage.setItem("vantorel.onboarded", "1");`);
    dialogs.answer(existing);
    await click(session, ".vt-onboarding-open");
    await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route");
    await sleep(200);
    assert.equal(await exists(session, ".vt-mcp-step"), false);
    assert.equal((await session.invoke("vault_status")).value.vault_path, realpathSync(existing));
  });
});

test("create in Japanese: the locale reaches the first note", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const dialogs = scriptedDialogs(desktop.home);
    const session = await startOnOnboarding(desktop, dialogs);
    await store(session, `v.stores.i18n.setLocale("ja")`);
    assert.equal(await session.execute(`return document.documentElement.lang;`), "ja");
    const vault = join(desktop.home.env.HOME, "ノート");
    dialogs.answer(vault);
    await click(session, ".vt-onboarding-create");
    await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route");
    const welcome = join(vault, "Welcome.md");
    assert.equal(statSync(welcome).size, 1391);
    assert.equal(sha256(welcome), "c3218695e69621fd73b6f0fed81d23007d50f9e3ef42f489ac3a16893c42941a");
    assert.equal(await exists(session, ".vt-mcp-step"), true);
  });
});
