// Whole-vault answers through the real window on the 38,000 short pages, run by hand after a build:
//   node bench/desktop_scale_bench.mjs [build/shell/vantorel] [build/bench/desktop_vault_writer]
//                                      [build/bench/vault_scale_bench]
// In the page, from `postMessage` to the parsed value (median of 10 calls each): `notes_list`
// (limit 0), `graph_data` (the first call builds the graph; later ones within five seconds are
// served from the session's cache, so every call here waits those out), `vault_folders`,
// `vault_tags`; beside them the `JSON.parse` of the same reply text in the page. The same-run
// references of the commands alone (the dispatcher's call to its JSON text) and of a bare
// directory walk come from vault_scale_bench on an identical vault, run afterwards.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { tempHome, startDisplay, launch, waitFor, sleep } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const writer = process.argv[3] ?? "build/bench/desktop_vault_writer";
const scaleBench = process.argv[4] ?? "build/bench/vault_scale_bench";
const CALLS = 10;
const NOTES = 38000;
const GRAPH_CACHE_MS = 5200;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// In the page: one command posted straight to the bridge, its reply text parsed as the
// page's client does. Times in ms: to the parsed value, and the parse alone.
const TIMED_CALL = `
  const [cmd, args] = arguments;
  const handler = window.webkit.messageHandlers.ipc;
  const started = performance.now();
  const reply = await handler.postMessage({ cmd, args });
  const received = performance.now();
  const envelope = typeof reply === "string" ? JSON.parse(reply) : reply;
  const parsed = performance.now();
  if (!envelope.ok) throw new Error(JSON.stringify(envelope.error));
  const data = envelope.data;
  const size = Array.isArray(data) ? data.length : (data.nodes ?? []).length;
  return { total: parsed - started, parse: parsed - received, text: typeof reply === "string" ? reply.length : -1, size };`;

const home = tempHome();
const { display, child: xvfb } = await startDisplay();
const figures = {};
try {
  const writing = Date.now();
  const wrote = spawnSync(writer, [join(home.root, "vault"), "--short-pages"], {
    env: { ...process.env, ...home.env },
    stdio: "inherit",
  });
  if (wrote.status !== 0) throw new Error(`vault writer failed (${wrote.status})`);
  console.log(`vault written and indexed in ${((Date.now() - writing) / 1000).toFixed(1)} s`);

  const app = await launch({ binary, home, display });
  try {
    const { session } = app;
    await session.waitReady();
    await waitFor(async () => (await session.invoke("notes_paths")).value?.length === NOTES, 120000, "vault not open");
    const commands = [
      ["notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 }],
      ["graph_data", {}],
      ["vault_folders", {}],
      ["vault_tags", {}],
    ];
    for (const [cmd, args] of commands) {
      const runs = [];
      await session.execute(TIMED_CALL, [cmd, args]);  // warm-up
      for (let i = 0; i < CALLS; i++) {
        if (cmd === "graph_data") await sleep(GRAPH_CACHE_MS);
        runs.push(await session.execute(TIMED_CALL, [cmd, args]));
      }
      figures[cmd] = {
        total: median(runs.map((r) => r.total)),
        parse: median(runs.map((r) => r.parse)),
        textMb: runs[0].text / 1e6,
        size: runs[0].size,
      };
    }
  } catch (error) {
    console.error(`program output: ${app.app.stderr.slice(-4000)}`);
    throw error;
  } finally {
    await app.close();
  }
} finally {
  await xvfb.kill();
  home.remove();
}

// The references: the same commands without the window, and the bare walk.
const reference = {};
const run = spawnSync(
  scaleBench,
  ["--benchmark_filter=NotesListAll|GraphDataCold|VaultTags|VaultFolders|BareDirectoryWalk", "--benchmark_format=json"],
  { encoding: "utf8", maxBuffer: 64 << 20 },
);
if (run.status !== 0) throw new Error(`vault_scale_bench failed: ${run.stderr}`);
for (const entry of JSON.parse(run.stdout).benchmarks) reference[entry.name.replace(/^BM_/, "").split("/")[0]] = entry.p50_ms;

const row = (cmd, alone, limitText) => {
  const f = figures[cmd];
  console.log(`${cmd.padEnd(14)} ${f.total.toFixed(1).padStart(8)} ms through the window (${f.size} items, ` +
    `${f.textMb.toFixed(2)} MB of text); JSON.parse ${f.parse.toFixed(1)} ms; command alone ${alone.toFixed(1)} ms; ${limitText}`);
};
console.log(`through the window, postMessage to the parsed value, median of ${CALLS}:`);
row("notes_list", reference.NotesListAll,
  `target <= 1000 ms and <= 1.5 x (alone + parse) = ${(1.5 * (reference.NotesListAll + figures.notes_list.parse)).toFixed(1)} ms`);
row("graph_data", reference.GraphDataCold, "target <= 500 ms");
row("vault_folders", reference.VaultFolders,
  `target <= 2 x bare walk (${reference.BareDirectoryWalk.toFixed(1)} ms) = ${(2 * reference.BareDirectoryWalk).toFixed(1)} ms`);
row("vault_tags", reference.VaultTags, "target <= 5 ms");
