// The window as the user meets it: its size limits, the remembered geometry and the
// page's local storage across starts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { requireTools, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

const innerSize = (session) => session.execute("return [window.innerWidth, window.innerHeight]");

test("window size, minimum size and the size restored at the next start", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const first = await desktop.start();
    assert.deepEqual(await innerSize(first.session), [1280, 800]);

    await first.session.rect({ width: 500, height: 300 });
    const [width, height] = await innerSize(first.session);
    assert.ok(width >= 720 && height >= 480, `shrunk to ${width}x${height}`);

    await first.session.rect({ width: 1000, height: 700 });
    assert.deepEqual(await innerSize(first.session), [1000, 700]);
    await first.session.execute("localStorage.setItem('vantorel.theme', 'dark')");
    await sleep(300);  // the window state is written shortly after a change
    await first.close();

    const second = await desktop.start();
    assert.deepEqual(await innerSize(second.session), [1000, 700]);
    assert.equal(await second.session.execute("return localStorage.getItem('vantorel.theme')"), "dark");
  });
});
