// The update flow as the user sees it, in the test-only updater build: a package that fails
// its signature check shows the download toast and takes it away again; a good one ends
// in "Update v9.9.9 is ready" with "Restart now".
// Set VANTOREL_UI_SCREENSHOTS to a folder to keep the screenshots taken on the way.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { requireTools, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";
import { setThemeAndShoot } from "./page_actions.mjs";
import { makeKey, startUpdateServer, startUpdateTestApp } from "./update_channel.mjs";

const TOASTS = `return [...document.querySelectorAll(".vt-toast")].map((toast) => ({
  message: toast.querySelector(".vt-toast-message").textContent,
  actions: [...toast.querySelectorAll(".vt-toast-action")].map((button) => button.textContent),
}));`;

test("update toasts: a refused package, then a verified one", { skip: !process.env.VANTOREL_UPDATE_TEST_BINARY }, async (t) => {
  if (!requireTools(t)) return;
  const key = makeKey();
  const program = Buffer.from("#!/bin/sh\necho new\n".repeat(100000));
  const channel = await startUpdateServer();
  const { served, manifest } = channel;
  // Slow enough to watch the progress toast on a loaded machine (about 5 s in all).
  served.pieceDelayMs = 150;
  served.program = program;
  served.manifest = manifest("9.9.9", makeKey().sign(program));
  try {
    await withDesktop(async (desktop) => {
      const { session, programDir, target } = await startUpdateTestApp(desktop, channel, key);

      // The check at start finds 9.9.9 signed with another key.
      const seen = new Set();
      await waitFor(async () => {
        for (const toast of await session.execute(TOASTS)) seen.add(JSON.stringify(toast));
        return [...seen].some((toast) => JSON.parse(toast).message.startsWith("Downloading update…"));
      }, 30000, "no download toast");
      await waitFor(async () => {
        const shown = await session.execute(TOASTS);
        for (const toast of shown) seen.add(JSON.stringify(toast));
        return shown.length === 0;
      }, 30000, "download toast stayed");
      const messages = [...seen].map((toast) => JSON.parse(toast));
      assert.ok(messages.every((toast) => toast.message.startsWith("Downloading update…")), JSON.stringify(messages));
      assert.ok(messages.every((toast) => toast.actions.length === 0));
      assert.ok(messages.some((toast) => /… \d+%$/.test(toast.message)), "a percentage while the size is known");
      assert.equal(readFileSync(target, "utf8"), "old program");
      assert.deepEqual(readdirSync(programDir), ["installed-program"]);

      // Signed with the channel's key: the next check (the window gains the focus) ends ready.
      served.manifest = manifest("9.9.9", key.sign(program));
      served.pieceDelayMs = 0;
      await waitFor(async () => {
        const shown = await session.execute(TOASTS);
        // A check still running with the old manifest ignores the focus: ask again once it is over.
        if (shown.length === 0) await session.execute("window.dispatchEvent(new Event('focus'))");
        return shown.length === 1 && shown[0].message === "Update v9.9.9 is ready";
      }, 20000, "no ready toast");
      assert.deepEqual(await session.execute(TOASTS), [{ message: "Update v9.9.9 is ready", actions: ["Restart now"] }]);
      assert.equal(readFileSync(target, "utf8"), "old program", "nothing installed before Restart now");

      await setThemeAndShoot(session, "update-ready");
    });
  } finally {
    await channel.close();
  }
});
