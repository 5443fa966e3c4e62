// The read page's styles through the window: a page with math, code, callouts and a vault image
// renders with no policy violation, and the theme tokens and code colours follow the system's
// dark preference (no class on <html>) and the explicit light and dark classes.
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, tempHome, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, policyViolations } from "./support.mjs";
import { openFixtureVault, store, noteId, screenshot } from "./frame_support.mjs";

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);
const PAGE = [
  "# Styled",
  "Inline $e^{i\\pi} + 1 = 0$ and a block:",
  "$$\n\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}\n$$",
  "```ts\nconst answer: number = 42; // the answer\n```",
  "> [!warning] Careful\n> A callout body.",
  "> [!danger]- Folded\n> Hidden body.",
  "![[pic.png]]",
].join("\n\n");

// What the page looks like to the styles: root classes, the system preference, tokens and the
// code block's colours.
const LOOK = `
  const pre = document.querySelector(".vt-read-view pre");
  const style = getComputedStyle(pre);
  return {
    rootClasses: [...document.documentElement.classList].filter((c) => c === "light" || c === "dark"),
    systemDark: matchMedia("(prefers-color-scheme: dark)").matches,
    surface: getComputedStyle(document.documentElement).getPropertyValue("--color-surface").trim(),
    preBackground: style.backgroundColor,
    preText: style.color,
  };`;

test("read page styles in light, dark and the system's dark preference", async (t) => {
  if (!requireTools(t)) return;
  const home = tempHome();
  // GTK's own dark preference, read from the settings file the program's GTK finds at start.
  mkdirSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-application-prefer-dark-theme=1\n");
  await withDesktop(
    async (desktop) => {
      const { session } = await openFixtureVault(desktop, { "Styled.md": PAGE, "pic.png": PNG });
      await store(session, "v.stores.editorSettings.setEditorMode('read')");
      await store(session, `v.stores.route.openNote(${JSON.stringify(await noteId(session, "Styled.md"))})`);
      await waitFor(
        async () => session.execute("const img = document.querySelector('.vt-read-view img.vt-embed-image'); return !!img && img.complete && img.naturalWidth > 0"),
        10000,
        "page with its image not shown",
      );
      const counts = await session.execute(`return [".katex", ".katex-display", ".vt-callout-warning", "details.vt-callout-danger", "pre code .token"]
        .map((selector) => document.querySelectorAll(".vt-read-view " + selector).length)`);
      assert.deepEqual(counts.slice(0, 4), [2, 1, 1, 1]);
      assert.ok(counts[4] > 0, "code not highlighted");

      const look = (mode) => store(session, `v.stores.theme.setThemeMode(${JSON.stringify(mode)})`).then(() => session.execute(LOOK));
      const light = { surface: "#fff", preBackground: "rgb(15, 15, 17)", preText: "rgb(229, 231, 235)" };
      const dark = { surface: "#0d0d10", preBackground: "rgb(26, 28, 34)", preText: "rgb(229, 231, 235)" };
      // WebKit takes the system preference from GTK's setting: the premise of the "auto" case.
      assert.deepEqual(await look("auto"), { rootClasses: [], systemDark: true, ...dark });
      // An explicit choice also sets the window's own theme, so only the classes are asserted there.
      const { systemDark: _lightWindow, ...explicitLight } = await look("light");
      assert.deepEqual(explicitLight, { rootClasses: ["light"], ...light });
      await screenshot(session, "read-styles-light");
      const { systemDark: _darkWindow, ...explicitDark } = await look("dark");
      assert.deepEqual(explicitDark, { rootClasses: ["dark"], ...dark });
      await screenshot(session, "read-styles-dark");

      // KaTeX's fonts are files the page loaded, not inline data.
      await waitFor(async () => session.execute("return document.fonts.status === 'loaded'"), 5000, "fonts still loading");
      const katexFonts = await session.execute("return [...document.fonts].filter((f) => /KaTeX/.test(f.family) && f.status === 'loaded').length");
      assert.ok(katexFonts > 0, "no KaTeX font loaded");
      assert.deepEqual(await policyViolations(session), []);
    },
    { home },
  );
});
