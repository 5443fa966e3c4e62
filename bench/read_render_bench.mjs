// Read-mode renderer benchmark, run by hand:
//   node bench/read_render_bench.mjs [/usr/bin/chromium]
// Builds bench/read_render/ with the desktop front end's Vite, serves it on the loopback and
// loads it in headless Chromium; the page renders and sanitises a generated ~1 MB note and a
// ~10 KB note five times each, and as same-run references the bare libraries on the same notes
// and the page sanitised whole (math and code included). Checks the page equals the whole one.
// Prints p50 and every run; targets p50 <= 500 ms and <= 20 ms.
import { serveBuiltFile } from "./serve_built_page.mjs";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const chromium = process.argv[2] ?? "/usr/bin/chromium";
const here = fileURLToPath(new URL(".", import.meta.url));
const desktop = join(here, "../apps/desktop");
const { build } = await import(join(desktop, "node_modules/vite/dist/node/index.js"));

const out = mkdtempSync(join(tmpdir(), "read-render-bench-"));
const server = createServer((request, response) => {
  serveBuiltFile(out, request, response);
});
try {
  await build({
    root: join(here, "read_render"),
    configFile: false,
    logLevel: "warn",
    build: { outDir: out, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const dom = await new Promise((resolve, reject) => {
    import("node:child_process").then(({ execFile }) =>
      execFile(
        chromium,
        ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run", "--dump-dom", url],
        { maxBuffer: 64 * 1024 * 1024, timeout: 300_000 },
        (error, stdout) => (error ? reject(error) : resolve(stdout)),
      ),
    );
  });
  const text = /<pre id="result">([^<]*)<\/pre>/.exec(dom)?.[1];
  if (!text) throw new Error("the benchmark page wrote no result");
  const result = JSON.parse(text.replaceAll("&quot;", '"'));
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  for (const [name, target] of [["large", 500], ["small", 20]]) {
    const { bytes, lines, ms, referenceMs, wholeMs, sameAsWhole } = result[name];
    if (!sameAsWhole) throw new Error(`${name}: the page differs from the whole page sanitised in one pass`);
    const runs = (values) => values.map((v) => v.toFixed(1)).join(", ");
    console.log(
      `${name}: ${bytes} bytes, ${lines} lines: render + sanitise p50 ${median(ms).toFixed(1)} ms (target <= ${target} ms); runs ${runs(ms)}`,
    );
    console.log(`  reference (bare marked + DOMPurify defaults) p50 ${median(referenceMs).toFixed(1)} ms; runs ${runs(referenceMs)}`);
    console.log(`  same renderer, math and code sanitised with the page p50 ${median(wholeMs).toFixed(1)} ms; runs ${runs(wholeMs)}`);
  }
  console.log(execFileSync(chromium, ["--version"]).toString().trim());
} finally {
  server.close();
  rmSync(out, { recursive: true, force: true });
}
