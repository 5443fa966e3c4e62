// Page actions the onboarding and settings window tests share: scripted picker answers,
// elements by selector, clicks, texts, field commits, keys, the clipboard and screenshots.
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "../../../testing/ui/harness.mjs";

export const KEY = { control: "\uE009", shift: "\uE008", alt: "\uE00A", escape: "\uE00C", enter: "\uE007", down: "\uE015" };
const ELEMENT = "element-6066-11e4-a52e-4f735466cecc";

// A file of picker answers and the log of the options the pickers got, in the test's home.
export function scriptedDialogs(home) {
  const answers = join(home.root, "dialog-answers");
  const log = join(home.root, "dialog-log");
  writeFileSync(answers, "");
  return {
    env: { VANTOREL_TEST_DIALOG_ANSWERS: answers, VANTOREL_TEST_DIALOG_LOG: log },
    answer(path) {
      appendFileSync(answers, `${JSON.stringify(path)}\n`);
    },
    logged() {
      if (!existsSync(log)) return [];
      return readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
    },
  };
}

export const store = (session, expression) => session.execute(`const v = window.__vantorel; return ${expression};`);

export async function find(session, selector) {
  const found = await session.call("POST", "/element", { using: "css selector", value: selector });
  return found[ELEMENT] ?? Object.values(found)[0];
}

export async function click(session, selector) {
  const element = await waitFor(async () => {
    try {
      return await find(session, selector);
    } catch {
      return null;
    }
  }, 5000, `no ${selector}`);
  await session.call("POST", `/element/${element}/click`, {});
}

/** The element's text, or null when there is none. */
export function text(session, selector) {
  return session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [selector]);
}

export function exists(session, selector) {
  return session.execute("return document.querySelector(arguments[0]) !== null;", [selector]);
}

export async function waitText(session, selector, expected, timeoutMs = 5000) {
  return waitFor(async () => (await text(session, selector)) === expected, timeoutMs, `${selector} never read ${JSON.stringify(expected)}`);
}

/** Sets a field's value as typed and commits it (the change event). */
export function commitField(session, selector, value) {
  return session.execute(
    `const field = document.querySelector(arguments[0]);
     field.focus();
     field.value = arguments[1];
     field.dispatchEvent(new Event("input", { bubbles: true }));
     field.dispatchEvent(new Event("change", { bubbles: true }));
     return field.value;`,
    [selector, value],
  );
}

export function fieldValue(session, selector) {
  return session.execute("return document.querySelector(arguments[0]).value;", [selector]);
}

export async function press(session, modifiers, keys) {
  const actions = [];
  for (const m of modifiers) actions.push({ type: "keyDown", value: m });
  for (const k of keys) actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
  for (const m of [...modifiers].reverse()) actions.push({ type: "keyUp", value: m });
  await session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await session.call("DELETE", "/actions");
}

/** What the system clipboard holds: pasted with Ctrl+V into a field the test adds, then removed. */
export async function clipboardText(session) {
  await session.execute(
    `const field = document.createElement("textarea");
     field.id = "vt-test-paste";
     field.style.cssText = "position:fixed;left:0;bottom:0;z-index:2147483647";
     document.body.append(field);
     field.focus();`,
  );
  await press(session, [KEY.control], ["v"]);
  await sleep(100);
  return session.execute(`const field = document.getElementById("vt-test-paste"); const value = field.value; field.remove(); return value;`);
}

export async function screenshot(session, name) {
  const folder = process.env.VANTOREL_UI_SCREENSHOTS;
  // Two frames, so what was just opened has been painted.
  await session.execute("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
  const png = await session.call("GET", "/screenshot");
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), Buffer.from(png, "base64"));
}

export async function setThemeAndShoot(session, name) {
  for (const mode of ["light", "dark"]) {
    await store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`);
    await sleep(150);
    await screenshot(session, `${name}-${mode}`);
  }
  await store(session, `v.stores.theme.setThemeMode("auto")`);
}

/** The toasts shown now, as {kind, message}. */
export function toastList(session) {
  return store(session, "v.services.toasts.toasts().map((toast) => ({ kind: toast.kind, message: toast.message }))");
}

/** Opens `vault` through the onboarding screen's Open button, marked as onboarded so no MCP step shows. */
export async function openVaultFromOnboarding(session, dialogs, vault) {
  await waitFor(async () => (await store(session, "v.stores.route.route().kind")) === "onboarding", 10000, "no onboarding route");
  await session.execute(`localStorage.setItem("vantorel.onboarded", "1");`);
  dialogs.answer(vault);
  await click(session, ".vt-onboarding-open");
  await waitFor(async () => (await store(session, "v.stores.route.route().kind")) === "vault", 10000, "no vault route");
}
