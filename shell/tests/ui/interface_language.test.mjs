// The interface language the window starts in: the system's language when nothing is
// stored, never stored itself; the header in Japanese, light and dark.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop, startInRememberedVault } from "./support.mjs";
import { setThemeAndShoot } from "./page_actions.mjs";

const LANGUAGE_STATE = `return {
  lang: document.documentElement.lang,
  themeButton: document.querySelector(".vt-theme-button").getAttribute("aria-label"),
  stored: localStorage.getItem("vantorel.locale"),
};`;

const systemLanguage = (value) => ({ LANGUAGE: value, LC_ALL: "", LC_MESSAGES: "", LANG: "" });

test("the system's German, nothing stored: German texts, nothing stored", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start({ env: systemLanguage("de_DE") });
    await session.waitReady();
    assert.deepEqual(await session.execute(LANGUAGE_STATE), { lang: "de", themeButton: "Design", stored: null });
  });
});

test("the header in Japanese", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "ノート");
    mkdirSync(vault);
    writeFileSync(join(vault, "a.md"), "# A\n");
    const { session } = await startInRememberedVault(desktop, vault, { env: systemLanguage("ja_JP.UTF-8") });
    assert.deepEqual(await session.execute(LANGUAGE_STATE), { lang: "ja", themeButton: "テーマ", stored: null });
    assert.equal(await session.execute("return document.querySelector('.vt-header-search').textContent.includes('ノートを検索…')"), true);
    await setThemeAndShoot(session, "header-ja");
  });
});
