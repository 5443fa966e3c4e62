// Desktop benchmarks on a remembered 10,000-note vault, run by hand after a build:
//   node bench/desktop_vault_bench.mjs [build/shell/vantorel] [build/bench/desktop_vault_writer]
// Program start to the vault route's first painted frame (median of 5 starts), and in the
// search palette the time from the last keystroke to the results painted, beside
// `search_notes` alone through the same bridge. Last, what the open palette costs the web
// process in CPU time, which does not depend on the load the way wall times do: per second
// while it sits idle with the caret blinking in its field, and per frame in which only one
// row's highlight changes (field unfocused, so no caret frames come in between).
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { tempHome, startDisplay, launch, sleep, waitFor } from "../testing/ui/harness.mjs";
import { cpuMs, webProcessOf } from "./process_stats.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const writer = process.argv[3] ?? "build/bench/desktop_vault_writer";
const RUNS = 5;
const DEBOUNCE_MS = 120;
const QUERIES = [
  "meeting review", "project plan", "draft idea", "next week", "kalo", "tag:topic7 meeting", "folder:folder3 notes",
  "review notes", "東京タワー", "Note 123", "plan sort:title", "idea with", "about project", "mitor", "week draft",
  "topic12", "notes limit:10", "the meeting", "vel", "project",
];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
};

// In the page, for one query: `search_notes` timed alone, then the palette's field typed
// into (from blank) and timed until the answer's first row (or its message) is painted.
// Null when the palette did not paint the answer within 5 s.
const PALETTE_QUERY = `
  const [query, debounceMs] = arguments;
  const v = window.__vantorel;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  if (!v.stores.dialogs.paletteOpen()) {
    v.stores.dialogs.setPaletteOpen(true);
    await sleep(200);
  }
  const field = document.querySelector(".vt-palette-field");
  const type = (text) => { field.value = text; field.dispatchEvent(new Event("input", { bubbles: true })); };
  let started = performance.now();
  const answer = await v.commands.searchNotes(query, 50);
  const alone = performance.now() - started;
  const first = answer.status === "ok" && answer.data.length > 0 ? answer.data[0].title || "(untitled)" : null;
  type("");
  await sleep(debounceMs + 80);
  const shown = () => first !== null
    ? document.querySelector(".vt-palette-title")?.textContent === first
    : document.querySelector(".vt-palette-empty, .vt-palette-error") !== null;
  started = performance.now();
  type(query);
  const painted = await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      resolve(true);
    });
    observer.observe(document.querySelector(".vt-palette-list"), { subtree: true, childList: true, characterData: true });
    setTimeout(() => {
      observer.disconnect();
      resolve(false);
    }, 5000);
  });
  if (!painted) return { alone, palette: null };
  await frame();
  return { alone, palette: performance.now() - started - debounceMs };`;

// In the page: `frames` frames, each moving the highlight to the next result row.
const HIGHLIGHT_FRAMES = `
  const [frames] = arguments;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const rows = [...document.querySelectorAll(".vt-palette-row")];
  for (let i = 1; i <= frames; i++) {
    rows[i % rows.length].dispatchEvent(new MouseEvent("mouseenter"));
    await frame();
  }
  await frame();
  return rows.length;`;
const IDLE_MS = 5000;
const FRAME_BATCHES = 3;
const FRAMES_PER_BATCH = 8;

// Web process CPU time with the palette open on the last query's results.
async function paletteCpu(app) {
  const web = webProcessOf(app.app.pid);
  await sleep(1000);
  let before = cpuMs(web);
  await sleep(IDLE_MS);
  const idlePerSecond = ((cpuMs(web) - before) * 1000) / IDLE_MS;
  await app.session.execute("document.activeElement?.blur();");
  await sleep(1000);
  before = cpuMs(web);
  for (let batch = 0; batch < FRAME_BATCHES; batch++) await app.session.execute(HIGHLIGHT_FRAMES, [FRAMES_PER_BATCH]);
  const perFrame = (cpuMs(web) - before) / (FRAME_BATCHES * FRAMES_PER_BATCH);
  return { idlePerSecond, perFrame };
}

const home = tempHome();
const { display, child: xvfb } = await startDisplay();
try {
  const writing = Date.now();
  const wrote = spawnSync(writer, [join(home.root, "vault")], { env: { ...process.env, ...home.env }, stdio: "inherit" });
  if (wrote.status !== 0) throw new Error(`vault writer failed (${wrote.status})`);
  console.log(`vault written and indexed in ${((Date.now() - writing) / 1000).toFixed(1)} s`);

  const starts = [];
  let palette;
  for (let run = 0; run < RUNS; run++) {
    const spawnedAt = Date.now();
    const app = await launch({ binary, home, display });
    try {
      const paintedAt = await waitFor(() => app.session.execute(`
        const [mark] = performance.getEntriesByName("route:vault");
        return mark ? performance.timeOrigin + mark.startTime : null;`), 60000, "no vault route");
      starts.push(paintedAt - spawnedAt);
      if (run === RUNS - 1) {
        palette = { palette: [], alone: [], missed: [] };
        for (const query of QUERIES) {
          const timed = await app.session.execute(PALETTE_QUERY, [query, DEBOUNCE_MS]);
          palette.alone.push(timed.alone);
          if (timed.palette === null) palette.missed.push(query);
          else palette.palette.push(timed.palette);
        }
        palette.cpu = await paletteCpu(app);
      }
    } finally {
      await app.close();
    }
  }
  console.log(`start to vault route painted over ${RUNS} starts: median ${percentile(starts, 50)} ms, ` +
    `min ${Math.min(...starts)} ms, max ${Math.max(...starts)} ms`);
  const line = (name, values) =>
    `${name}: p50 ${percentile(values, 50).toFixed(1)} ms, p90 ${percentile(values, 90).toFixed(1)} ms`;
  console.log(`over ${QUERIES.length} queries (the pause of ${DEBOUNCE_MS} ms in typing taken out of the palette's figures)`);
  console.log(line("  palette, last keystroke to results painted", palette.palette));
  console.log(line("  search_notes alone", palette.alone));
  console.log(`  web process CPU with the palette open: idle ${palette.cpu.idlePerSecond.toFixed(0)} ms/s, ` +
    `${palette.cpu.perFrame.toFixed(0)} ms per frame changing one row's highlight`);
  if (palette.missed.length > 0) console.log(`  not painted within 5 s: ${JSON.stringify(palette.missed)}`);
} finally {
  await xvfb.kill();
  home.remove();
}
