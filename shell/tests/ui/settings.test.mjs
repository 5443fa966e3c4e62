// The settings dialog through the window: the General, Templates and MCP categories, their
// changes through the back end, folder change, index reset and closing.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { requireTools, sleep, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, routeKind, workspaceDir, dataRoot } from "./support.mjs";
import {
  KEY,
  click,
  clipboardText,
  commitField,
  exists,
  fieldValue,
  openVaultFromOnboarding,
  press,
  scriptedDialogs,
  setThemeAndShoot,
  store,
  text,
  toastList,
  waitText,
} from "./page_actions.mjs";

async function startInVault(desktop, vault, env = {}) {
  const dialogs = scriptedDialogs(desktop.home);
  const run = await desktop.start({ env: { ...dialogs.env, ...env } });
  const { session } = run;
  await session.waitReady();
  await session.rect({ width: 1280, height: 800 });
  await openVaultFromOnboarding(session, dialogs, vault);
  return { session, dialogs };
}

async function openSettings(session, category) {
  await click(session, ".vt-settings-button");
  await waitFor(() => exists(session, ".vt-settings"), 5000, "no settings dialog");
  if (category) await click(session, `.vt-settings-category-${category}`);
}

const dialogShown = (session) => exists(session, ".vt-settings");
const storedThreshold = (home, vault) =>
  execFileSync("sqlite3", [join(workspaceDir(home, realpathSync(vault)), "meta.db"), "select value from app_meta where key = 'semantic_threshold'"], {
    encoding: "utf8",
  }).trim();

function selectChoice(session, selector, value) {
  return session.execute(
    `const select = document.querySelector(arguments[0]); select.value = arguments[1]; select.dispatchEvent(new Event("change", { bubbles: true }));`,
    [selector, value],
  );
}

// Every file under the folder outside dot-folders, with its bytes.
function noteFiles(root) {
  const files = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      if (name.startsWith(".")) continue;
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else files[relative(root, path)] = readFileSync(path).toString("base64");
    }
  };
  walk(root);
  return files;
}

const notePaths = async (session) => (await session.invoke("notes_paths")).value.map((note) => note.path).sort();

test("General and Templates: choices, threshold, version, templates, reset, folder change, closing", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const home = desktop.home.env.HOME;
    const vaultA = join(home, "A");
    mkdirSync(join(vaultA, "Tpl"), { recursive: true });
    writeFileSync(join(vaultA, "one.md"), "# One\n\nfirst note\n");
    writeFileSync(join(vaultA, "Tpl", "T.MD"), "# T\n\n{{title}}\n");
    const vaultB = join(home, "B");
    mkdirSync(vaultB);
    writeFileSync(join(vaultB, "b.md"), "# B\n");
    const plainFile = join(home, "plain.txt");
    writeFileSync(plainFile, "x");

    const { session, dialogs } = await startInVault(desktop, vaultA);
    await openSettings(session);
    await setThemeAndShoot(session, "settings-general");

    // The threshold as the back end keeps it; text that is not a number changes nothing.
    for (const [typed, stored, shown] of [["1.5", "1", "1.00"], ["-0.2", "0", "0.00"], ["abc", "0", "0.00"]]) {
      await commitField(session, ".vt-settings-threshold", typed);
      await waitFor(async () => storedThreshold(desktop.home, vaultA) === stored, 5000, `threshold ${typed} not stored as ${stored}`);
      await waitFor(async () => (await fieldValue(session, ".vt-settings-threshold")) === shown || typed === "abc", 5000, `field not ${shown}`);
    }
    assert.deepEqual(await toastList(session), []);

    await selectChoice(session, ".vt-settings-language", "de");
    assert.equal(await session.execute(`return document.documentElement.lang;`), "de");
    assert.equal(await session.execute(`return localStorage.getItem("vantorel.locale");`), "de");
    await selectChoice(session, ".vt-settings-language", "en");
    await selectChoice(session, ".vt-settings-density", "compact");
    assert.equal(await session.execute(`return localStorage.getItem("vantorel.vault.density");`), "compact");
    await click(session, ".vt-settings-line-numbers");
    assert.equal(await session.execute(`return localStorage.getItem("vantorel.editor.lineNumbers");`), "false");
    await waitText(session, ".vt-settings-about", `Vantorel · Version ${process.env.VANTOREL_VERSION}`);
    assert.equal(await dialogShown(session), true);

    // Another folder that is not a directory: an error toast, A stays open.
    dialogs.answer(plainFile);
    await click(session, ".vt-settings-change-folder");
    await waitFor(async () => (await toastList(session)).length > 0, 5000, "no toast");
    const [toast] = await toastList(session);
    assert.equal(toast.kind, "error");
    assert.ok(toast.message.startsWith("vault path is invalid: not a directory: "), toast.message);
    assert.equal((await session.invoke("vault_status")).value.vault_path, realpathSync(vaultA));
    assert.deepEqual(dialogs.logged().at(-1), { directory: true });

    // Templates: the folder as kept, new templates opened in the editor, a capitalised extension opens.
    await click(session, ".vt-settings-category-templates");
    await commitField(session, ".vt-settings-template-folder", " /Tpl/ ");
    assert.equal(await session.execute(`return localStorage.getItem("vantorel.templates.folder");`), "Tpl");
    assert.equal(await fieldValue(session, ".vt-settings-template-folder"), "Tpl");
    await waitText(session, ".vt-settings-template", "T");
    await setThemeAndShoot(session, "settings-templates");
    for (const expected of ["Tpl/Untitled.md", "Tpl/Untitled 2.md"]) {
      await click(session, ".vt-settings-template-new");
      // The route may already be the editor's from the round before: wait for the file too.
      await waitFor(async () => existsSync(join(vaultA, expected)) && (await routeKind(session)) === "editor" &&
                                !(await dialogShown(session)), 5000, `${expected} not created and opened`);
      const opened = await store(session, "v.stores.route.activeTab().noteId");
      const path = (await session.invoke("notes_paths")).value.find((note) => note.id === opened)?.path;
      assert.equal(path, expected);
      await openSettings(session);  // reopens on Templates
      assert.equal(await exists(session, ".vt-settings-template-folder"), true);
    }
    await click(session, ".vt-settings-template");
    await waitFor(async () => !(await dialogShown(session)), 5000, "dialog not closed by a template");
    const openedT = await store(session, "v.stores.route.activeTab().noteId");
    assert.equal((await session.invoke("notes_paths")).value.find((note) => note.id === openedT)?.path, "Tpl/T.MD");

    // Escape with the reset confirmation open closes both; a confirmed reset rebuilds the rows.
    await openSettings(session, "general");
    await click(session, ".vt-settings-reset");
    await waitFor(() => exists(session, ".vt-dialog"), 5000, "no confirmation");
    await press(session, [], [KEY.escape]);
    assert.equal(await exists(session, ".vt-dialog"), false);
    assert.equal(await dialogShown(session), false);

    const filesBefore = noteFiles(vaultA);
    const pathsBefore = await notePaths(session);
    await openSettings(session);
    await click(session, ".vt-settings-reset");
    await session.execute(`window.__beforeReset = true;`);
    await click(session, ".vt-dialog-confirm");
    await waitFor(async () => (await session.execute(`return window.__beforeReset === undefined;`)), 10000, "no reload");
    await session.waitReady();
    await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route after reset");
    assert.deepEqual(await notePaths(session), pathsBefore);
    assert.deepEqual(noteFiles(vaultA), filesBefore);

    // Another vault: the page reloads into it, and it is the last one remembered.
    dialogs.answer(vaultB);
    await session.execute(`window.__beforeChange = true;`);
    await openSettings(session);
    await click(session, ".vt-settings-change-folder");
    await waitFor(async () => (await session.execute(`return window.__beforeChange === undefined;`)), 10000, "no reload");
    await session.waitReady();
    await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route in B");
    assert.equal(await store(session, "v.stores.stores.vaultPath()"), realpathSync(vaultB));
    const recent = JSON.parse(readFileSync(join(dataRoot(desktop.home), "recent.json"), "utf8"));
    assert.equal(recent.last, realpathSync(vaultB));
  });
});

test("MCP: masked token, copy, regenerate and its failure, log-in start through systemctl", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const home = desktop.home.env.HOME;
    const vault = join(home, "Vault");
    mkdirSync(vault);
    writeFileSync(join(vault, "n.md"), "# N\n");
    // A systemctl that records its arguments; "enable" fails with "boom" while the flag file exists.
    const bin = join(desktop.home.root, "bin");
    mkdirSync(bin);
    const calls = join(desktop.home.root, "systemctl-calls");
    const failFlag = join(desktop.home.root, "systemctl-fail");
    writeFileSync(
      join(bin, "systemctl"),
      `#!/bin/sh\necho "$*" >> "${calls}"\nif [ -e "${failFlag}" ] && [ "$2" = enable ]; then printf boom >&2; exit 1; fi\nexit 0\n`,
    );
    chmodSync(join(bin, "systemctl"), 0o755);
    const { session } = await startInVault(desktop, vault, { PATH: `${bin}:${process.env.PATH}` });

    await openSettings(session, "mcp");
    const tokenFile = join(workspaceDir(desktop.home, realpathSync(vault)), "mcp_http_token");
    await waitFor(() => existsSync(tokenFile), 5000, "no token file");
    const masked = (token) => `${token.slice(0, 4)}${"•".repeat(24)}${token.slice(-4)}`;
    const token = readFileSync(tokenFile, "utf8").trim();
    assert.equal(token.length, 64);
    await waitText(session, ".vt-settings-token", masked(token));
    assert.equal(await session.execute(`const style = getComputedStyle(document.querySelector(".vt-settings-token")); return style.userSelect ?? style.webkitUserSelect;`), "none");
    assert.equal(await text(session, ".vt-settings-mcp-snippet"), (await session.invoke("mcp_config")).value.snippet);
    assert.equal(await session.execute(`return document.querySelector(".vt-settings-autostart").checked;`), false);
    await setThemeAndShoot(session, "settings-mcp");

    await click(session, ".vt-settings-token-copy");
    await waitFor(async () => (await toastList(session)).some((toast) => toast.message === "Copied"), 5000, "no Copied toast");
    assert.equal(await clipboardText(session), token);

    await click(session, ".vt-settings-token-toggle");
    await waitText(session, ".vt-settings-token", token);
    await click(session, ".vt-settings-token-toggle");

    await click(session, ".vt-settings-token-regenerate");
    await click(session, ".vt-dialog-confirm");
    await waitFor(() => readFileSync(tokenFile, "utf8").trim() !== token, 5000, "token file unchanged");
    const renewed = readFileSync(tokenFile, "utf8").trim();
    await waitText(session, ".vt-settings-token", masked(renewed));

    rmSync(tokenFile);
    mkdirSync(tokenFile);
    await store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
    await click(session, ".vt-settings-token-regenerate");
    await click(session, ".vt-dialog-confirm");
    await waitFor(async () => (await toastList(session)).some((toast) => toast.kind === "error"), 5000, "no error toast");
    const failed = (await toastList(session)).find((toast) => toast.kind === "error");
    assert.ok(failed.message.startsWith("token: "), failed.message);
    await sleep(300);
    assert.equal(await text(session, ".vt-settings-token"), masked(renewed));
    rmSync(tokenFile, { recursive: true });

    // Log-in start: the unit written and the calls made; unticking removes it; a failing enable is shown.
    const unit = join(desktop.home.env.XDG_CONFIG_HOME, "systemd", "user", "app.vantorel.mcp-http.service");
    await click(session, ".vt-settings-autostart");
    await waitFor(() => existsSync(unit), 5000, "no unit written");
    await waitFor(async () => session.execute(`return document.querySelector(".vt-settings-autostart").checked;`), 5000, "box not ticked");
    assert.deepEqual(readFileSync(calls, "utf8").trim().split("\n"), [
      "--user disable --now app.vantorel.mcp-http.service",
      "--user daemon-reload",
      "--user enable --now app.vantorel.mcp-http.service",
    ]);
    await sleep(1000);  // the information reload 800 ms later leaves the box as it is
    assert.equal(await session.execute(`return document.querySelector(".vt-settings-autostart").checked;`), true);

    await click(session, ".vt-settings-autostart");
    await waitFor(() => !existsSync(unit), 5000, "unit not removed");
    await waitFor(async () => !(await session.execute(`return document.querySelector(".vt-settings-autostart").checked;`)), 5000, "box still ticked");

    writeFileSync(failFlag, "");
    await store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
    await click(session, ".vt-settings-autostart");
    await waitFor(async () => (await toastList(session)).some((toast) => toast.kind === "error"), 5000, "no error toast");
    assert.equal((await toastList(session)).find((toast) => toast.kind === "error").message, "systemctl enable failed: boom");

    // Closing: the ✕ button and a click on the backdrop (with the toast that lay over ✕ gone).
    await store(session, "v.services.toasts.toasts().forEach((toast) => v.services.toasts.removeToast(toast.id))");
    await click(session, ".vt-settings-close");
    assert.equal(await dialogShown(session), false);
    await openSettings(session);
    assert.equal(await exists(session, ".vt-settings-token"), true);  // still on MCP
    await session.execute(`document.querySelector(".vt-settings-backdrop").click();`);
    assert.equal(await dialogShown(session), false);
  });
});
