// Closing the window with a vault open and work in flight, twenty times in a row.
import { test } from "node:test";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";
import { holdNoteLocks, preparedVault, startBusyAndEnd } from "./closing_support.mjs";

test("closing the window ends the program within 2 s, every time", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { workspace } = await preparedVault(desktop, 600);
    const locks = holdNoteLocks(workspace);
    await locks.held;
    try {
      const times = [];
      for (let i = 0; i < 20; i++) {
        times.push(await startBusyAndEnd(desktop, (run) => run.session.call("DELETE", "/window").catch(() => {}), `close ${i}`));
      }
      t.diagnostic(`exit after close / helpers gone, ms: ${times.join(" ")}`);
    } finally {
      locks.stop();
    }
  });
});
