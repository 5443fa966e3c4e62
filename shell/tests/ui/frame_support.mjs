// What the frame and note-action window tests share: a fixture vault opened in the window,
// page-side helpers, synthetic note drags, dialogs and menus, and rows of the vault's database.
import { execFileSync } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { waitFor } from "../../../testing/ui/harness.mjs";
import { screenshot as shoot } from "./page_actions.mjs";
import { routeKind, workspaceDir } from "./support.mjs";

// Writes the files (path → text; a path ending in "/" is a folder), starts the program on a
// fresh page, opens the vault and waits for the vault route with the sidebar loaded.
// `startOptions` go to the program's start (extra environment, for one).
export async function openFixtureVault(desktop, files, name = "Vault", startOptions = {}) {
  const vault = join(desktop.home.root, name);
  mkdirSync(vault, { recursive: true });
  for (const [path, text] of Object.entries(files)) {
    if (path.endsWith("/")) mkdirSync(join(vault, path), { recursive: true });
    else {
      mkdirSync(dirname(join(vault, path)), { recursive: true });
      writeFileSync(join(vault, path), text);
    }
  }
  const run = await desktop.start(startOptions);
  const { session } = run;
  await session.waitReady();
  const picked = await session.invoke("vault_pick_existing", { path: vault });
  if (!picked.ok) throw new Error(`vault not opened: ${JSON.stringify(picked.error)}`);
  // What the auto-open task announces; the root reacts as it would at start-up.
  await session.invoke("plugin:event|emit", { event: "vault://opened" });
  await waitFor(async () => (await routeKind(session)) === "vault", 10000, "no vault route");
  const count = Object.keys(files).filter((p) => /\.(md|markdown)$/i.test(p)).length;
  await waitFor(
    async () => (await session.execute("return document.querySelector('.vt-all-notes .vt-sidebar-count')?.textContent")) === String(count),
    10000,
    "sidebar did not load",
  );
  const canonical = realpathSync(vault);
  return { run, session, vault, db: join(workspaceDir(desktop.home, canonical), "meta.db") };
}

// A 1280×800 screenshot once the page has painted, kept in $VANTOREL_UI_SCREENSHOTS when set.
export async function screenshot(session, name) {
  await session.call("POST", "/window/rect", { width: 1280, height: 800 });
  await shoot(session, name);
}

export { store } from "./page_actions.mjs";

export function sql(db, query) {
  const out = execFileSync("sqlite3", ["-json", db, query], { encoding: "utf8" });
  return out.trim() ? JSON.parse(out) : [];
}

export async function noteId(session, path) {
  const slugs = (await session.invoke("notes_paths")).value;
  return slugs.find((slug) => slug.path === path)?.id;
}

// Drops a note on the element matched by the selector as a drag from a note card would.
export function dropNote(session, selector, payloadText) {
  return session.execute(
    `const target = document.querySelector(arguments[0]);
     const data = new DataTransfer();
     data.setData("application/x-vantorel-note", arguments[1]);
     const r = target.getBoundingClientRect();
     const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true, dataTransfer: data };
     target.dispatchEvent(new DragEvent("dragenter", at));
     const accepted = !target.dispatchEvent(new DragEvent("dragover", at));
     target.dispatchEvent(new DragEvent("drop", at));
     return accepted;`,
    [selector, payloadText],
  );
}

// Opens the context menu of the element as a right click at its middle.
export function rightClick(session, selector) {
  return session.execute(
    `const target = document.querySelector(arguments[0]);
     const r = target.getBoundingClientRect();
     target.dispatchEvent(new MouseEvent("contextmenu", { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true, button: 2 }));`,
    [selector],
  );
}

export function menuLabels(session) {
  return session.execute("return [...document.querySelectorAll('.vt-context-menu button')].map((b) => b.textContent)");
}

export async function chooseMenuItem(session, label) {
  const found = await session.execute(
    `const item = [...document.querySelectorAll('.vt-context-menu button')].find((b) => b.textContent === arguments[0]);
     if (item) item.click();
     return !!item;`,
    [label],
  );
  if (!found) throw new Error(`no menu item ${label}`);
}

// The open dialog's title, message and field value.
export function dialogState(session) {
  return session.execute(`
    const dialog = document.querySelector('.vt-dialog');
    if (!dialog) return null;
    return {
      title: dialog.querySelector('.vt-dialog-title')?.textContent,
      message: dialog.querySelector('.vt-dialog-message')?.textContent ?? null,
      value: dialog.querySelector('.vt-prompt-field')?.value ?? null,
      markup: dialog.querySelectorAll('b').length,
    };`);
}

export async function typeInPrompt(session, value) {
  await session.execute(
    `const field = document.querySelector('.vt-prompt-field');
     field.value = arguments[0];
     field.dispatchEvent(new InputEvent('input', { bubbles: true }));`,
    [value],
  );
}

export const confirmDialog = (session) => session.execute("document.querySelector('.vt-dialog-confirm').click()");
export const cancelDialog = (session) => session.execute("document.querySelector('.vt-dialog-cancel').click()");

export const toastMessages = (session) =>
  session.execute("return [...document.querySelectorAll('.vt-toast-message')].map((m) => m.textContent)");
