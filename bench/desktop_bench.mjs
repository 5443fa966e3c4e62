// Desktop benchmarks, run by hand after a build:
//   node bench/desktop_bench.mjs [build/shell/vantorel]
// Start to start document loaded (process spawn to the page's DOMContentLoaded), and
// the in-page round trip of 1,000 `ping` invocations through the IPC bridge (per call,
// from batches of ten, as the page's clock has millisecond resolution).
import { tempHome, startDisplay, launch } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const RUNS = 5;
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const { display, child: xvfb } = await startDisplay();
try {
  const starts = [];
  let pings;
  for (let run = 0; run < RUNS; run++) {
    const home = tempHome();
    const spawnedAt = Date.now();
    const app = await launch({ binary, home, display });
    try {
      const loadedAt = await app.session.execute(
        "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.domContentLoadedEventEnd;",
      );
      starts.push(loadedAt - spawnedAt);
      if (run === 0) {
        await app.session.waitReady();
        pings = await app.session.execute(`
          // The page's clock is coarsened to a millisecond: time batches of ten calls.
          const times = [];
          for (let i = 0; i < 50; i++) await window.vantorel.invoke("ping");
          for (let batch = 0; batch < 100; batch++) {
            const t = performance.now();
            for (let i = 0; i < 10; i++) await window.vantorel.invoke("ping");
            times.push((performance.now() - t) / 10);
          }
          return times;`);
      }
    } finally {
      await app.close();
      home.remove();
    }
  }
  pings.sort((a, b) => a - b);
  starts.sort((a, b) => a - b);
  const mean = pings.reduce((a, b) => a + b, 0) / pings.length;
  console.log(`ping round trip over 1000 calls (100 batches of 10): mean ${mean.toFixed(3)} ms, batch p50 ${percentile(pings, 50).toFixed(3)} ms, ` +
    `p95 ${percentile(pings, 95).toFixed(3)} ms, max ${pings[pings.length - 1].toFixed(3)} ms`);
  console.log(`start to start document loaded over ${RUNS} starts: median ${percentile(starts, 50)} ms, ` +
    `min ${starts[0]} ms, max ${starts[starts.length - 1]} ms`);
} finally {
  await xvfb.kill();
}
