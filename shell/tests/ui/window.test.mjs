// The window as the user meets it: its size limits, the remembered geometry and the
// page's local storage across starts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { requireTools, sleep, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

const innerSize = (session) => session.execute("return [window.innerWidth, window.innerHeight]");

// A resize reaches the page when the display server has applied it, which under load
// can be after the driver's reply.
async function settledSize(session, expected) {
  let last;
  try {
    await waitFor(async () => {
      last = await innerSize(session);
      return last[0] === expected[0] && last[1] === expected[1];
    }, 5000, "size");
  } catch { /* reported below with the size last seen */ }
  return last;
}

test("window size, minimum size and the size restored at the next start", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const first = await desktop.start();
    assert.deepEqual(await settledSize(first.session, [1280, 800]), [1280, 800]);

    await first.session.rect({ width: 500, height: 300 });
    await waitFor(async () => (await innerSize(first.session))[0] < 1280, 5000, "the window did not shrink");
    const [width, height] = await innerSize(first.session);
    assert.ok(width >= 720 && height >= 480, `shrunk to ${width}x${height}`);

    await first.session.rect({ width: 1000, height: 700 });
    assert.deepEqual(await settledSize(first.session, [1000, 700]), [1000, 700]);
    await first.session.execute("localStorage.setItem('vantorel.theme', 'dark')");
    await sleep(300);  // the window state is written shortly after a change
    await first.close();

    const second = await desktop.start();
    assert.deepEqual(await settledSize(second.session, [1000, 700]), [1000, 700]);
    assert.equal(await second.session.execute("return localStorage.getItem('vantorel.theme')"), "dark");
  });
});
