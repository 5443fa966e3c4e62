// SIGTERM and SIGINT with a vault open and work in flight, ten times in a row.
import { test } from "node:test";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";
import { holdNoteLocks, preparedVault, startBusyAndEnd } from "./closing_support.mjs";

test("SIGTERM and SIGINT end the program within 2 s, every time", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { workspace } = await preparedVault(desktop, 600);
    const locks = holdNoteLocks(workspace);
    await locks.held;
    try {
      const times = [];
      for (let i = 0; i < 12; i++) {
        const signal = i < 10 ? "SIGTERM" : "SIGINT";
        times.push(await startBusyAndEnd(desktop, (run) => process.kill(run.app.pid, signal), `${signal} ${i}`));
      }
      t.diagnostic(`exit after signal / helpers gone, ms: ${times.join(" ")}`);
    } finally {
      locks.stop();
    }
  });
});
