// The program's own layout worker in its window (JavaScriptCore), run by hand after a build:
//   node bench/layout_worker_window_bench.mjs [build/shell/vantorel] [seconds]
// A 10,000-node graph with about 4.4 random links a node, laid out by the worker the program
// embeds for the given seconds (default 30): ticks that reached the page and the median time
// between them; then the same ticks in V8 (this Node) for comparison.
import { launch, startDisplay, tempHome } from "../testing/ui/harness.mjs";
import { loadAverage } from "./process_stats.mjs";
import { readFileSync } from "node:fs";
import { forceSimulation, forceLink, forceManyBody, forceCenter, forceCollide } from "../apps/desktop/node_modules/d3-force/dist/d3-force.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const seconds = Number(process.argv[3] ?? 30);
// The worker's hashed file name, as the program embeds it.
const file = readFileSync(binary).toString("latin1").match(/layoutWorker-[A-Za-z0-9_-]+\.js/)?.[0];
if (!file) throw new Error("no layout worker in the program");
const home = tempHome();
const { display, child } = await startDisplay();
const app = await launch({ binary, home, display });
try {
  const s = app.session;
  await s.waitReady();
  await s.execute(`
    const N = 10000; let seed = 42;
    const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
    const weights = new Float64Array(N); const pairs = [];
    for (let i = 0; i < N; i++) { const k = Math.floor(random() * 11); for (let j = 0; j < k; j++) { const t = Math.floor(random() * N); if (t !== i) { pairs.push(i, t); weights[i]++; weights[t]++; } } }
    const positions = new Float64Array(2 * N).fill(NaN);
    const values = Float64Array.from(weights, (w) => 4 + Math.sqrt(w + 1) * 2.5);
    const worker = new Worker(new URL("/assets/" + arguments[0], location.href), { type: "module" });
    window.__jsc = { at: [] };
    worker.onmessage = () => window.__jsc.at.push(performance.now());
    window.__jsc.started = performance.now();
    worker.postMessage({ type: "start", kind: "graph", nodes: { positions, values }, links: Int32Array.from(pairs), width: 1280, height: 800 });
    window.__jsc.worker = worker;`, [file]);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const at = await s.execute(`window.__jsc.worker.terminate(); return [window.__jsc.started, ...window.__jsc.at];`);
  const iv = at.slice(1).map((t, i) => t - at[i]);
  const sorted = [...iv.slice(1)].sort((a, b) => a - b);
  console.log(`JavaScriptCore, program's worker: ${iv.length} ticks in ${seconds} s; first ${iv[0]?.toFixed(0)} ms, then median ${sorted[Math.floor(sorted.length / 2)]?.toFixed(0)} ms between ticks; load ${loadAverage()}`);
} finally {
  await app.close();
  await child.kill();
  home.remove();
}

// The same graph and forces in V8, ticked back to back.
const N = 10000;
let seed = 42;
const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
const weights = new Float64Array(N);
const pairs = [];
for (let i = 0; i < N; i++) {
  const k = Math.floor(random() * 11);
  for (let j = 0; j < k; j++) {
    const t = Math.floor(random() * N);
    if (t !== i) pairs.push(i, t), weights[i]++, weights[t]++;
  }
}
const nodes = Array.from(weights, (w) => ({ radius: 4 + Math.sqrt(w + 1) * 2.5 }));
const links = [];
for (let i = 0; i < pairs.length; i += 2) links.push({ source: nodes[pairs[i]], target: nodes[pairs[i + 1]] });
const simulation = forceSimulation(nodes)
  .force("link", forceLink(links).distance(48).strength(0.6))
  .force("charge", forceManyBody().strength(-28))
  .force("center", forceCenter(640, 400))
  .force("collide", forceCollide((node) => node.radius + 2))
  .alphaDecay(0.04)
  .stop();
const ticks = [];
const from = performance.now();
while (performance.now() - from < seconds * 1000 && ticks.length < 170) {
  const start = performance.now();
  simulation.tick();
  ticks.push(performance.now() - start);
}
const later = ticks.slice(1).sort((a, b) => a - b);
console.log(`V8 (Node ${process.version}): ${ticks.length} ticks; first ${ticks[0].toFixed(0)} ms, then median ${later[Math.floor(later.length / 2)].toFixed(0)} ms per tick; load ${loadAverage()}`);
