// Link graph and semantic map canvas benchmark, run by hand:
//   node bench/graph_canvas_bench.mjs [/usr/bin/chromium]
// Builds bench/graph_canvas/ with the desktop front end's Vite and runs it in headless Chromium:
// the graph view with 10,000 notes and the map view with 10,000 clustered points, each for six
// seconds while the layout runs. Prints frames per second (median of frame intervals, target
// >= 30), the longest frame, how many frames drew new positions and the longest drawing, the
// time from the answer to the first frame (target <= 1 s), and the map's label pass on its own.
import { serveBuiltFile } from "./serve_built_page.mjs";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const chromium = process.argv[2] ?? "/usr/bin/chromium";
const here = fileURLToPath(new URL(".", import.meta.url));
const desktop = join(here, "../apps/desktop");
const { build } = await import(join(desktop, "node_modules/vite/dist/node/index.js"));
const { default: solid } = await import(join(desktop, "node_modules/vite-plugin-solid/dist/esm/index.mjs"));

const out = mkdtempSync(join(tmpdir(), "graph-canvas-bench-"));
let received;
const posted = new Promise((resolve) => (received = resolve));
const server = createServer((request, response) => {
  if (request.method === "POST") {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      response.writeHead(204).end();
      received(body);
    });
    return;
  }
  serveBuiltFile(out, request, response);
});
try {
  await build({
    root: join(here, "graph_canvas"),
    configFile: false,
    logLevel: "warn",
    plugins: [solid()],
    resolve: {
      // The page lies outside the app's folder: Solid comes from the app's copy, one instance for both.
      alias: [
        { find: "@vantorel/ipc", replacement: join(here, "../packages/ipc/src/index.ts") },
        { find: "@vantorel/core-bindings", replacement: join(here, "../packages/core-bindings/src/index.ts") },
        { find: /^solid-js\/web$/, replacement: join(desktop, "node_modules/solid-js/web/dist/web.js") },
        { find: /^solid-js$/, replacement: join(desktop, "node_modules/solid-js/dist/solid.js") },
      ],
    },
    build: { outDir: out, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = spawn(chromium, ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--window-size=1280,900", url], { stdio: "ignore" });
  let text;
  try {
    text = await Promise.race([posted, new Promise((_, reject) => setTimeout(() => reject(new Error("the benchmark page posted no result")), 300_000))]);
  } finally {
    browser.kill();
  }
  const result = JSON.parse(text);
  if (result.error) throw new Error(`the benchmark page failed: ${result.error}`);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  for (const name of ["graph", "map"]) {
    const { intervals, firstFrameMs, draws, workerTicks, workerErrors } = result[name];
    const frames = intervals.slice(1);
    console.log(
      `${name}: ${frames.length} frames in 6 s, median ${(1000 / median(frames)).toFixed(1)} fps (target >= 30), longest frame ${Math.max(...frames).toFixed(1)} ms, answer to first frame ${firstFrameMs.toFixed(1)} ms (target <= 1000)`,
    );
    console.log(
      `${name}: ${draws.length} frames drew (median ${median(draws).toFixed(1)} ms, longest ${Math.max(...draws).toFixed(1)} ms); ${workerTicks} layout ticks from the worker, ${workerErrors} worker errors`,
    );
  }
  const { firstMs, laterMs } = result.labels;
  console.log(`map label pass, 10,000 points fitted: first ${firstMs.toFixed(1)} ms (measuring), then median ${median(laterMs).toFixed(1)} ms (cached widths)`);
  const ticks = (values) => values.map((v) => v.toFixed(0)).join(", ");
  console.log(`layout alone, ms per tick (first ten): graph ${ticks(result.ticks.graphMs)}; map ${ticks(result.ticks.mapMs)}`);
  const { drawing } = result;
  console.log(
    `nodes and links drawn alone after 120 ticks, fitted: graph (k ${drawing.graphK.toFixed(2)}) median ${median(drawing.graphMs).toFixed(1)} ms, map (k ${drawing.mapK.toFixed(2)}) median ${median(drawing.mapMs).toFixed(1)} ms`,
  );
  console.log(execFileSync(chromium, ["--version"]).toString().trim());
} finally {
  server.close();
  rmSync(out, { recursive: true, force: true });
}
