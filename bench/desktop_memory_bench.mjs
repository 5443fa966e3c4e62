// Window memory over rounds of whole-vault answers, run by hand after a build:
//   node bench/desktop_memory_bench.mjs [build/shell/vantorel] [notes, default 38000] [rounds, default 12]
// A generated vault (short pages in 40 folders, tags and links) is opened in the real
// window; each round asks `notes_list` (limit 0), `graph_data` and `search_notes` from the
// page and parses the answers there. After each round: resident and proportional memory
// (RSS, PSS) of the window process and of its web process, after the page dropped the
// answers and a second of quiet.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tempHome, startDisplay, launch, sleep } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const notes = Number(process.argv[3] ?? 38000);
const rounds = Number(process.argv[4] ?? 12);

function memoryMb(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)[1]) / 1024;
  return { rss: field("Rss"), pss: field("Pss") };
}

function webProcessOf(pid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const name = readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      if (parent === pid && name.startsWith("WebKitWebProces")) return Number(entry);
    } catch {}
  }
  return undefined;
}

const { display, child: xvfb } = await startDisplay();
const home = tempHome();
const vault = join(home.root, "memory vault");
const words = ["alpha", "brook", "cedar", "delta", "ember", "fjord", "grove", "harbor", "islet", "juniper"];
for (let folder = 0; folder < 40; folder++) mkdirSync(join(vault, `folder${folder}`), { recursive: true });
for (let i = 0; i < notes; i++) {
  const body = `# Note ${i}\n\n${words[i % 10]} ${words[(i * 7) % 10]} page ${i} #tag${i % 50}\n\nSee [[n${(i * 31) % notes}]].\n`;
  writeFileSync(join(vault, `folder${i % 40}`, `n${i}.md`), body);
}
const app = await launch({ binary, home, display });
try {
  const { session } = app;
  await session.waitReady();
  const opened = await session.invoke("vault_pick_existing", { path: vault });
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  const web = webProcessOf(app.app.pid);
  console.log(`${notes} notes; window process ${app.app.pid}, web process ${web}`);
  for (let round = 1; round <= rounds; round++) {
    const timing = await session.execute(`
      const t = performance.now();
      const list = await window.vantorel.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
      const t1 = performance.now();
      const graph = await window.vantorel.invoke("graph_data");
      const t2 = performance.now();
      const hits = await window.vantorel.invoke("search_notes", { query: "cedar", limit: 50 });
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
} finally {
  await app.close();
  await xvfb.kill();
  home.remove();
}
