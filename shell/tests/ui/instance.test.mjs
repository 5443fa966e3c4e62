// One program per user, restart in place, and a start without a display.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, tempHome, Child, waitFor, attach } from "../../../testing/ui/harness.mjs";
import { withDesktop, binary, dataRoot } from "./support.mjs";

test("a second launch exits 0 and the first window stays, shown", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const run = await desktop.start();
    await run.session.waitReady();
    await run.session.call("POST", "/window/minimize", {});
    const second = new Child(binary, [], {
      env: { ...process.env, ...desktop.home.env, DISPLAY: desktop.display },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const status = await Promise.race([second.exited, new Promise((r) => setTimeout(() => r("timeout"), 10000))]);
    if (status === "timeout") await second.kill();
    assert.deepEqual(status, { code: 0, signal: null });
    const handles = await run.session.call("GET", "/window/handles");
    assert.equal(handles.length, 1);
    await waitFor(
      async () => (await run.session.execute("return document.visibilityState")) === "visible",
      5000,
      "window not shown again",
    );
    assert.equal(run.app.exitCode, undefined);
  });
});

test("restart comes back in the same process", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const run = await desktop.start();
    await run.session.waitReady();
    await run.session.execute("localStorage.setItem('before-restart', 'yes'); window.__oldPage = true;");
    await run.session.execute("setTimeout(() => window.vantorel.invoke('plugin:process|restart'), 50); return true;");
    await run.driver.kill();
    // The new image opens the same inspector port with a fresh page.
    const again = await attach({ inspectorPort: run.inspectorPort, display: desktop.display, alive: () => run.app.exitCode === undefined });
    try {
      await again.session.waitReady();
      assert.equal(await again.session.execute("return window.__oldPage === true"), false);
      assert.equal(await again.session.execute("return localStorage.getItem('before-restart')"), "yes");
      assert.equal(run.app.exitCode, undefined, "the process ended instead of restarting");
      assert.match(readFileSync(`/proc/${run.app.pid}/cmdline`, "utf8"), /--automation/);
    } finally {
      await again.driver.kill();
    }
  });
});

test("no display: non-zero exit and one panic record", async (t) => {
  const home = tempHome();
  try {
    const env = { ...process.env, ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = new Child(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    const status = await child.exited;
    assert.notEqual(status.code, 0);
    const log = readFileSync(join(dataRoot(home), "logs", "panic.log"), "utf8");
    assert.equal(log.match(/^==== panic @ /gm).length, 1, log);
    assert.match(log, /running the application failed/);
  } finally {
    home.remove();
  }
});
