// Ending the program with a vault open and work in flight: what the closing tests share.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { groupAlive, requireTools, sleep } from "../../../testing/ui/harness.mjs";
import { dataRoot, withDesktop, workspaceDir } from "./support.mjs";

const EXIT_BOUND_MS = 2000;
// WebKit's network process ends on its own once the program is gone; it takes up to
// about two seconds more to do so.
const HELPERS_BOUND_MS = 4500;

// A vault of `count` notes, opened once so that every later start reopens it.
export async function preparedVault(desktop, count) {
  const vault = join(desktop.home.root, "closing vault");
  mkdirSync(vault, { recursive: true });
  for (let i = 0; i < count; i++) {
    writeFileSync(join(vault, `n${i}.md`), `# Note ${i}\n\nwords of note ${i} linking [[n${(i + 1) % count}]] #t${i % 7}\n`);
  }
  const run = await desktop.start();
  await run.session.waitReady();
  const opened = await run.session.invoke("vault_pick_existing", { path: vault });
  assert.equal(opened.ok, true, JSON.stringify(opened));
  await run.close();
  return { vault, workspace: workspaceDir(desktop.home, realpathSync(vault)) };
}

// Another process holding every note's write lock until killed.
export function holdNoteLocks(workspace) {
  const script = `
import fcntl, sys, time
with open(sys.argv[1], "a+") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    print("held", flush=True)
    time.sleep(3600)
`;
  const child = spawn("python3", ["-c", script, join(workspace, "notes.lock")], { stdio: ["ignore", "pipe", "inherit"] });
  const held = new Promise((resolve) => child.stdout.on("data", (chunk) => String(chunk).includes("held") && resolve()));
  return { held, stop: () => child.kill("SIGKILL") };
}

// One start with the vault reopened, a rescan running and a note write stuck behind
// another process's lock, then `end(run)`: the program must be gone, with status 0,
// within the bound (its helper processes soon after), and leave no panic record.
export async function startBusyAndEnd(desktop, end, label) {
  const run = await desktop.start();
  const { session, app } = run;
  await session.waitReady();
  const deadline = Date.now() + 15000;
  let status;
  while (Date.now() < deadline) {
    status = await session.invoke("vault_status");
    if (status.ok && status.value) break;
    await sleep(100);
  }
  assert.ok(status.ok && status.value, `${label}: vault not reopened: ${JSON.stringify(status)}`);
  const listed = await session.invoke("notes_list", { sort: "UpdatedDesc", limit: 1, offset: 0 });
  await session.execute(`
    window.vantorel.invoke("notes_scan").catch(() => {});
    window.vantorel.invoke("note_write", { id: arguments[0], body: "# stuck\\n" }).catch(() => {});
    return true;`, [listed.value[0].id]);
  await sleep(150);

  const started = Date.now();
  await end(run);
  const exited = await Promise.race([app.exited, sleep(EXIT_BOUND_MS + 3000).then(() => null)]);
  const took = Date.now() - started;
  assert.ok(exited, `${label}: still running ${took} ms after the end was asked`);
  assert.deepEqual(exited, { code: 0, signal: null }, `${label}: ${app.stderr.slice(-2000)}`);
  assert.ok(took <= EXIT_BOUND_MS, `${label}: took ${took} ms`);
  const groupDeadline = started + HELPERS_BOUND_MS;
  while (groupAlive(app.pid) && Date.now() < groupDeadline) await sleep(20);
  assert.ok(!groupAlive(app.pid), `${label}: helper processes left after ${Date.now() - started} ms`);
  assert.ok(!existsSync(join(dataRoot(desktop.home), "logs", "panic.log")), `${label}: panic record written`);
  await run.close();
  return `${took}/${Date.now() - started}`;
}

// `ends.length` starts in a row of a 600-note vault, each ended by `ends[i](run)`.
export async function endRepeatedly(t, ends, what) {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { workspace } = await preparedVault(desktop, 600);
    const locks = holdNoteLocks(workspace);
    await locks.held;
    try {
      const times = [];
      for (const [i, end] of ends.entries()) times.push(await startBusyAndEnd(desktop, end, `${what} ${i}`));
      t.diagnostic(`exit after ${what} / helpers gone, ms: ${times.join(" ")}`);
    } finally {
      locks.stop();
    }
  });
}
