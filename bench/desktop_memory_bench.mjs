// Window memory over rounds of whole-vault answers, run by hand after a build:
//   node bench/desktop_memory_bench.mjs [build/shell/vantorel] [build/bench/desktop_vault_writer] [rounds, default 12]
// The 38,000 short pages in 40 folders (bench/short_pages_vault.hpp, written and indexed by
// desktop_vault_writer) are opened in the real window; each round asks `notes_list` (limit 0),
// `graph_data` and `search_notes` from the page and parses the answers there. After each
// round: resident and proportional memory (RSS, PSS) of the window process and of its web
// process, after the page dropped the answers and a second of quiet.
import { readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { tempHome, startDisplay, launch, sleep, waitFor } from "../testing/ui/harness.mjs";
import { webProcessOf } from "./process_stats.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const writer = process.argv[3] ?? "build/bench/desktop_vault_writer";
const rounds = Number(process.argv[4] ?? 12);
const NOTES = 38000;

// Runs an async page script in the background and polls for its answer: a round on a
// loaded machine may outlast one driver command.
async function inPage(session, body) {
  await session.execute(
    `window.__benchAnswer = undefined;
     (async () => { ${body} })().then(
       (value) => (window.__benchAnswer = { value }), (error) => (window.__benchAnswer = { error: String(error) }));`,
  );
  const answer = await waitFor(() => session.execute("return window.__benchAnswer ?? null"), 600_000, "no answer from the page");
  await session.execute("window.__benchAnswer = undefined;");
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

function memoryMb(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)[1]) / 1024;
  return { rss: field("Rss"), pss: field("Pss") };
}

const { display, child: xvfb } = await startDisplay();
const home = tempHome();
const wrote = spawnSync(writer, [join(home.root, "vault"), "--short-pages"], { env: { ...process.env, ...home.env }, stdio: "inherit" });
if (wrote.status !== 0) throw new Error(`vault writer failed (${wrote.status})`);
const app = await launch({ binary, home, display });
try {
  const { session } = app;
  await session.waitReady();
  await waitFor(async () => (await session.invoke("notes_paths")).value?.length === NOTES, 120000, "vault not open");
  const web = webProcessOf(app.app.pid);
  console.log(`${NOTES} notes; window process ${app.app.pid}, web process ${web}`);
  for (let round = 1; round <= rounds; round++) {
    const timing = await inPage(session, `
      const t = performance.now();
      const list = await window.vantorel.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
      const t1 = performance.now();
      const graph = await window.vantorel.invoke("graph_data");
      const t2 = performance.now();
      const hits = await window.vantorel.invoke("search_notes", { query: "garden", limit: 50 });
      const t3 = performance.now();
      return { list: list.length, nodes: (graph.nodes || []).length, hits: hits.length,
               listMs: t1 - t, graphMs: t2 - t1, searchMs: t3 - t2 };`);
    await sleep(1000);
    const w = memoryMb(app.app.pid);
    const p = web ? memoryMb(web) : { rss: NaN, pss: NaN };
    console.log(`round ${String(round).padStart(2)}: window RSS ${w.rss.toFixed(0)} MB PSS ${w.pss.toFixed(0)} MB; ` +
      `web RSS ${p.rss.toFixed(0)} MB PSS ${p.pss.toFixed(0)} MB; notes_list ${timing.listMs.toFixed(0)} ms (${timing.list}), ` +
      `graph_data ${timing.graphMs.toFixed(0)} ms (${timing.nodes}), search_notes ${timing.searchMs.toFixed(0)} ms (${timing.hits})`);
  }
} catch (error) {
  console.error(`program output: ${app.app.stderr.slice(-4000)}`);
  throw error;
} finally {
  await app.close();
  await xvfb.kill();
  home.remove();
}
