// Link graph and semantic map in the real window, run by hand after a build:
//   node bench/graph_map_window_bench.mjs [build/shell/vantorel] [build/bench/desktop_vault_writer] [seconds] [other vantorel…]
// The 10,000-note vault of the vault writer (about five links a note) with clustered vectors
// injected for every chunk, opened in the program's window under Xvfb at 1280×800. For the graph
// (10,000 nodes) and the map (10,000 points), timed inside the page while the layout runs for the
// given seconds (default 15): frames per second (median of the frame intervals, target >= 30), the
// longest frame, the frames that drew new layout positions and their rate, the layout ticks that
// reached the page and their intervals, where a drawn frame's time goes (canvas calls by kind),
// the map's label pass apart, the time from a drawn frame's start to the next frame (the canvas
// rasterises what it recorded in between), and the time from the command's answer to the first drawn frame
// (target <= 1 s). BENCH_DEBUG=1 prints the page's state while it waits. Further programs (another build, say)
// are measured in turn on the same vault, alternating, for figures from one run.
import { spawnSync, execFileSync } from "node:child_process";
import { join } from "node:path";
import { launch, startDisplay, tempHome, waitFor } from "../testing/ui/harness.mjs";
import { loadAverage } from "./process_stats.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const writer = process.argv[3] ?? "build/bench/desktop_vault_writer";
const seconds = Number(process.argv[4] ?? 15);
const binaries = [binary, ...process.argv.slice(5)];
const NOTES = 10000;

// Installed once per page: counts layout ticks arriving from workers, times every animation
// frame callback that drew on a canvas (a drawn frame starts with the background fill), and
// wraps the two commands so the answer's arrival is known.
const INSTRUMENT = `
  const v = window.__vantorel;
  const bench = (window.__graphBench = { ticks: [], tickCount: 0, draws: [], answers: {} });
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(url, options) {
      super(url, options);
      this.addEventListener("message", () => {
        bench.ticks.push(performance.now());
        bench.tickCount++;
      });
    }
  };
  let drew = false;
  // Where a drawn frame's time goes: canvas calls timed by kind.
  let phases = {};
  for (const name of ["stroke", "fill", "fillText", "strokeText", "measureText"]) {
    const call = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const start = performance.now();
      try {
        return call.apply(this, args);
      } finally {
        const phase = (phases[name] ??= { ms: 0, calls: 0 });
        phase.ms += performance.now() - start;
        phase.calls++;
      }
    };
  }
  const fillRect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function (...args) {
    drew = true;
    return fillRect.apply(this, args);
  };
  const requestFrame = window.requestAnimationFrame.bind(window);
  bench.requestFrame = requestFrame;
  let ticksAtLastDraw = 0;
  window.requestAnimationFrame = (callback) =>
    requestFrame((now) => {
      const start = performance.now();
      drew = false;
      phases = {};
      callback(now);
      if (!drew) return;
      const end = performance.now();
      bench.draws.push({ frame: now, start, end, fresh: bench.tickCount > ticksAtLastDraw, phases });
      ticksAtLastDraw = bench.tickCount;
    });
  for (const name of ["graphData", "vectorMap"]) {
    const command = v.commands[name];
    v.commands[name] = async (...args) => {
      const asked = performance.now();
      const answer = await command(...args);
      bench.answers[name] = { asked, answered: performance.now(), points: answer.status === "ok" ? (answer.data.nodes ?? answer.data.points).length : -1 };
      return answer;
    };
  }`;

// Switches the vault view and records every display frame for the given seconds from the first
// drawn frame after the answer; resolves once that much has been recorded.
const MEASURE = `
  const [view, command, seconds] = arguments;
  const bench = window.__graphBench;
  bench.ticks.length = 0;
  bench.draws.length = 0;
  delete bench.answers[command];
  performance.clearMeasures();
  const run = (bench.run = { frames: [], at: [], done: false });
  window.__vantorel.stores.vaultPrefs.setVaultView(view);
  let last = null;
  let end = Infinity;
  const step = (now) => {
    const answer = bench.answers[command];
    const first = answer ? bench.draws.find((draw) => draw.start >= answer.answered) : undefined;
    if (first && end === Infinity) {
      end = first.end + seconds * 1000;
      last = now;
    } else if (last !== null) {
      run.frames.push(now - last);
      run.at.push({ frame: now, at: performance.now() });
      last = now;
    }
    if (now < end) bench.requestFrame(step);
    else run.done = true;
  };
  bench.requestFrame(step);`;

// What the page recorded for one view, reduced to figures.
const RESULT = `
  const [command] = arguments;
  const bench = window.__graphBench;
  if (!bench.run.done) return null;
  const answer = bench.answers[command];
  const draws = bench.draws.filter((draw) => draw.start >= answer.answered);
  const from = draws[0].end;
  const until = from + bench.run.frames.reduce((a, b) => a + b, 0);
  const within = draws.filter((draw) => draw.start < until);
  const ticks = bench.ticks.filter((at) => at >= answer.answered && at < until);
  return {
    points: answer.points,
    commandMs: answer.answered - answer.asked,
    firstFrameMs: from - answer.answered,
    frames: bench.run.frames,
    drawMs: within.map((draw) => draw.end - draw.start),
    // The canvas records its calls and rasterises them later, before the next frame: a drawn
    // frame's full cost runs until the next frame callback.
    drawToNextMs: within.map((draw) => (bench.run.at.find((next) => next.frame > draw.frame)?.at ?? NaN) - draw.start).filter((spent) => !Number.isNaN(spent)),
    phases: within.map((draw) => draw.phases),
    fresh: within.filter((draw) => draw.fresh).length,
    tickIntervals: ticks.slice(1).map((at, i) => at - ticks[i]),
    ticksInWindow: bench.ticks.filter((at) => at >= from && at < until).length,
    labelMs: performance.getEntriesByName("vector:labels").map((entry) => entry.duration),
    windowMs: until - from,
  };`;

const median = (values) => (values.length === 0 ? NaN : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]);
const max = (values) => (values.length === 0 ? NaN : Math.max(...values));
const ms = (value) => `${value.toFixed(1)} ms`;

async function measure(session, view, command) {
  await session.execute(MEASURE, [view, command, seconds]);
  const deadline = Date.now() + (seconds + 600) * 1000;
  while (Date.now() < deadline) {
    const result = await session.execute(RESULT, [command]);
    if (result) return result;
    if (process.env.BENCH_DEBUG) console.error(Date.now(), deadline, JSON.stringify(await session.execute(`const b = window.__graphBench; return { answers: b.answers, draws: b.draws.length, ticks: b.tickCount, frames: b.run.frames.length, done: b.run.done }`)));
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  throw new Error(`${view}: no first frame or no end of the measurement`);
}

function report(name, label, figures, loadBefore) {
  const { frames, drawMs, tickIntervals, windowMs } = figures;
  console.log(`${label} ${name}: ${figures.points} ${name === "graph" ? "nodes" : "points"}, command answered in ${ms(figures.commandMs)}, answer to first frame ${ms(figures.firstFrameMs)} (target <= 1000 ms); load ${loadBefore}`);
  console.log(`  ${frames.length} frames in ${(windowMs / 1000).toFixed(1)} s: median ${(1000 / median(frames)).toFixed(1)} fps (target >= 30), longest frame ${ms(max(frames))}`);
  console.log(`  ${drawMs.length} frames drew (median ${ms(median(drawMs))}, longest ${ms(max(drawMs))}; through to the next frame median ${ms(median(figures.drawToNextMs))}, longest ${ms(max(figures.drawToNextMs))}); ${figures.fresh} drew new positions = ${((figures.fresh * 1000) / windowMs).toFixed(1)}/s`);
  console.log(`  ${figures.ticksInWindow} layout ticks reached the page in the window; tick interval median ${ms(median(tickIntervals))}, longest ${ms(max(tickIntervals))}`);
  const calls = {};
  for (const phase of figures.phases) for (const [kind, { ms: spent, calls: count }] of Object.entries(phase)) (calls[kind] ??= []).push([spent, count]);
  console.log(`  per drawn frame, median: ${Object.entries(calls).map(([kind, list]) => `${kind} ${ms(median(list.map(([spent]) => spent)))} (${median(list.map(([, count]) => count))} calls)`).join(", ")}`);
  if (name === "map") console.log(`  label pass: ${figures.labelMs.length} passes, first ${ms(figures.labelMs[0] ?? NaN)}, median ${ms(median(figures.labelMs))}, longest ${ms(max(figures.labelMs))}`);
}

const home = tempHome();
const { display, child: xvfb } = await startDisplay();
try {
  const writing = Date.now();
  const wrote = spawnSync(writer, [join(home.root, "vault"), "--vectors"], { env: { ...process.env, ...home.env }, stdio: "inherit" });
  if (wrote.status !== 0) throw new Error(`vault writer failed (${wrote.status})`);
  console.log(`vault written, indexed and given vectors in ${((Date.now() - writing) / 1000).toFixed(1)} s`);
  console.log(`${execFileSync("lscpu").toString().match(/Model name:\s*(.*)/)?.[1] ?? "unknown CPU"}, ${seconds} s per view`);

  for (const [index, program] of binaries.entries()) {
    const label = binaries.length > 1 ? `[${index + 1}: ${program}]` : "";
    const app = await launch({ binary: program, home, display });
    try {
      const s = app.session;
      await s.waitReady();
      await s.rect({ width: 1280, height: 800 });
      await waitFor(() => s.execute(`return performance.getEntriesByName("route:vault").length > 0`), 60000, "no vault route");
      const count = () => s.execute("return Number((document.querySelector('.vt-all-notes .vt-sidebar-count')?.textContent ?? '').replace(/\\D/g, ''))");
      await waitFor(async () => (await count()) === NOTES, 120000, "the notes never all loaded");
      await s.execute(INSTRUMENT);
      for (const [view, name, command] of [["graph", "graph", "graphData"], ["vector", "map", "vectorMap"]]) {
        const loadBefore = loadAverage();
        report(name, label, await measure(s, view, command), loadBefore);
      }
    } finally {
      await app.close();
    }
  }
} finally {
  await xvfb.kill();
  home.remove();
}
