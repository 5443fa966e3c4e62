// Replies through the real window: sent as JSON text (records keep their declared key
// order), and answers that come late, to a reloaded page, or many at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, workspaceDir } from "./support.mjs";

// Another process holding every note's write lock (byte-range locks of "notes.lock")
// for `seconds`; resolves once the lock is held.
function holdNoteLocks(workspace, seconds) {
  const script = `
import fcntl, sys, time
with open(sys.argv[1], "a+") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    print("held", flush=True)
    time.sleep(float(sys.argv[2]))
`;
  const child = spawn("python3", ["-c", script, join(workspace, "notes.lock"), String(seconds)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const held = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => String(chunk).includes("held") && resolve());
    child.on("exit", (code) => reject(new Error(`lock holder exited early (${code})`)));
  });
  return { held, done: new Promise((resolve) => child.on("exit", resolve)), kill: () => child.kill() };
}

// Starts a call in the page and keeps its outcome (and how long it took) under `key`.
const startCall = (key) => `
  const started = performance.now();
  window.__calls = window.__calls || {};
  window.__calls[arguments[0]] = { pending: true };
  window.vantorel.invoke(arguments[1], arguments[2]).then(
    (value) => { window.__calls[arguments[0]] = { ok: true, value, ms: performance.now() - started }; },
    (error) => { window.__calls[arguments[0]] = { ok: false, error, ms: performance.now() - started }; });
  return true;`;

async function openVault(session, home, notes) {
  const vault = join(home.root, "replies vault");
  mkdirSync(vault, { recursive: true });
  for (const name of notes) writeFileSync(join(vault, `${name}.md`), `# ${name}\n`);
  const opened = await session.invoke("vault_pick_existing", { path: vault });
  assert.equal(opened.ok, true, JSON.stringify(opened));
  const listed = await session.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
  assert.equal(listed.ok, true, JSON.stringify(listed));
  const ids = Object.fromEntries(listed.value.map((note) => [note.path.replace(/\.md$/, ""), note.id]));
  return { vault, ids, workspace: workspaceDir(home, realpathSync(vault)) };
}

test("replies arrive as JSON text and records keep their declared key order", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start();
    await session.waitReady();
    const { vault, ids } = await openVault(session, desktop.home, ["Keys"]);
    const seen = await session.execute(`
      const raw = await window.webkit.messageHandlers.ipc.postMessage({ cmd: "ping", args: {} });
      const summary = await window.vantorel.invoke("note_write", { id: arguments[0], body: "# Keys\\n\\nsome words #tag\\n" });
      window.__changes = [];
      await window.vantorel.listen("vault://changed", (message) => window.__changes.push(Object.keys(message.payload)));
      return { rawType: typeof raw, raw, keys: Object.keys(summary) };`, [ids.Keys]);
    assert.equal(seen.rawType, "string");
    assert.deepEqual(JSON.parse(seen.raw), { ok: true, data: "pong" });
    assert.deepEqual(seen.keys, ["id", "path", "title", "excerpt", "tags", "updated_at", "created_at", "word_count",
                                 "backlink_count", "cover_url", "starred"]);
    // An event's record too: a change made outside the program.
    writeFileSync(join(vault, "Outside.md"), "# Outside\n");
    let changes = [];
    for (const deadline = Date.now() + 15000; changes.length === 0 && Date.now() < deadline; await sleep(100)) {
      changes = await session.execute("return window.__changes;");
    }
    assert.deepEqual(changes[0], ["inserted", "updated", "deleted", "renamed"]);

    // A reply of several megabytes is made apart from the small ones: it arrives whole,
    // and a small reply after it still does.
    const body = `# Big\n\n${"große Zeile 🌲 with words\n".repeat(80000)}`;
    writeFileSync(join(vault, "Keys.md"), body);
    const big = await session.execute(`
      const raw = await window.webkit.messageHandlers.ipc.postMessage({ cmd: "note_read", args: { id: arguments[0] } });
      const after = await window.webkit.messageHandlers.ipc.postMessage({ cmd: "ping", args: {} });
      const envelope = JSON.parse(raw);
      return { rawType: typeof raw, length: raw.length, ascii: /^[\\x00-\\x7f]*$/.test(raw), ok: envelope.ok,
               body: envelope.data?.body, after };`, [ids.Keys]);
    assert.equal(big.rawType, "string");
    // Mostly English text: sent with its other characters escaped, so that the page's
    // engine holds it at one byte a character.
    assert.equal(big.ascii, true);
    assert.ok(big.length > 2 ** 20, `reply of ${big.length} characters`);
    assert.equal(big.ok, true);
    assert.equal(big.body, body);
    assert.deepEqual(JSON.parse(big.after), { ok: true, data: "pong" });
  });
});

test("late replies, replies to a reloaded page and many at once leave the window alive", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const run = await desktop.start();
    const { session, app } = run;
    await session.waitReady();
    const { vault, ids, workspace } = await openVault(session, desktop.home, ["Gone", "Sixty", "Fifteen", "One"]);

    const holder = holdNoteLocks(workspace, 62);
    await holder.held;
    const t0 = Date.now();
    // A call whose page reloads before its answer: the answer has nowhere to go.
    await session.execute(startCall(), ["gone", "note_write", { id: ids.Gone, body: "# Gone\n\nlate\n" }]);
    await session.call("POST", "/refresh", {});
    await session.waitReady();
    const write = (key, name) =>
      session.execute(startCall(), [key, "note_write", { id: ids[name], body: `# ${name}\n\nheld back\n` }]);
    await write("sixty", "Sixty");
    const pings = async () => {
      const answers = await session.execute(`
        return await Promise.all(Array.from({ length: 40 }, () => window.vantorel.invoke("ping")));`);
      assert.deepEqual(answers, Array(40).fill("pong"));
    };
    await pings();
    await sleep(Math.max(0, 47000 - (Date.now() - t0)));
    await write("fifteen", "Fifteen");
    await pings();
    await sleep(Math.max(0, 61000 - (Date.now() - t0)));
    await write("one", "One");
    await holder.done;

    const deadline = Date.now() + 20000;
    let calls;
    while (Date.now() < deadline) {
      calls = await session.execute("return window.__calls;");
      if (["sixty", "fifteen", "one"].every((key) => !calls[key].pending)) break;
      await sleep(200);
    }
    assert.equal(calls.gone, undefined, "the reloaded page kept nothing of the old one");
    for (const [key, name, atLeast] of [["sixty", "Sixty", 55000], ["fifteen", "Fifteen", 10000], ["one", "One", 0]]) {
      assert.equal(calls[key].ok, true, `${key}: ${JSON.stringify(calls[key])}`);
      assert.equal(calls[key].value.title, name);
      assert.ok(calls[key].ms >= atLeast, `${key} answered after ${calls[key].ms} ms`);
      assert.equal(readFileSync(join(vault, `${name}.md`), "utf8"), `# ${name}\n\nheld back\n`);
    }
    // The late answer for the old page was dropped; the window still answers.
    await sleep(500);
    assert.equal(readFileSync(join(vault, "Gone.md"), "utf8"), "# Gone\n\nlate\n");
    await pings();
    assert.equal(app.exitCode, undefined, `program exited: ${app.stdout}${app.stderr}`);
  });
});
