// Desktop stress figures, run by hand after a build:
//   node bench/desktop_stress_bench.mjs [build/shell/vantorel] [sizes in MB, e.g. 100,200]
// Through the real window, with a vault open:
// - a big `note_write` (body made in the page): time to its answer, the window process's
//   peak resident memory above what it held before (VmHWM - VmRSS), as a multiple of the
//   body, and the slowest `ping` answered meanwhile;
// - the asset scheme: an <img> naming a named pipe, and one naming a 1 GB file; how
//   long until the image settles and the slowest `ping` meanwhile.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync, openSync, ftruncateSync, closeSync } from "node:fs";
import { join } from "node:path";
import { tempHome, startDisplay, launch, request } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const sizesMb = (process.argv[3] ?? "100").split(",").map(Number);

function memoryKb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]);
  return { rss: field("VmRSS"), hwm: field("VmHWM") };
}
// The peak counter starts again from the current resident size.
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, "5");

// Runs `work` (page script returning a promise's outcome) while pinging every 10 ms.
const whilePinging = (work) => `
  let slowest = 0, pings = 0, done = false;
  const pinger = (async () => {
    while (!done) {
      const t = performance.now();
      await window.vantorel.invoke("ping");
      slowest = Math.max(slowest, performance.now() - t);
      pings++;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  const t0 = performance.now();
  let outcome;
  try { outcome = await (${work}); } catch (error) { outcome = { error: String(error && error.message || JSON.stringify(error)) }; }
  const ms = performance.now() - t0;
  done = true;
  await pinger;
  return { ms, slowest, pings, outcome };`;

const { display, child: xvfb } = await startDisplay();
const home = tempHome();
const app = await launch({ binary, home, display });
try {
  const { session } = app;
  await session.waitReady();
  // Big writes take longer than the driver's usual bounds.
  await session.call("POST", "/timeouts", { script: 600000 });
  const longExecute = (script, args) =>
    request(session.base, "POST", `/session/${session.id}/execute/sync`, { script, args }, 600000);
  const vault = join(home.root, "stress vault");
  mkdirSync(vault);
  writeFileSync(join(vault, "Big.md"), "# Big\n");
  execFileSync("mkfifo", [join(vault, "pipe.png")]);
  const huge = join(vault, "huge.png");
  const fd = openSync(huge, "w");
  writeFileSync(fd, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  ftruncateSync(fd, 1 << 30);
  closeSync(fd);
  const opened = await session.invoke("vault_pick_existing", { path: vault });
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  const listed = await session.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
  const id = listed.value[0].id;
  const pid = app.app.pid;

  for (const mb of sizesMb) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const before = memoryKb(pid);
    resetPeak(pid);
    const run = await longExecute(
      whilePinging(`(async () => {
        const body = "# Big\\n\\n" + "lorem ipsum dolor sit amet, words words words\\n".repeat(Math.ceil(arguments[1] * 1048576 / 46));
        const summary = await window.vantorel.invoke("note_write", { id: arguments[0], body });
        return { words: summary.word_count, bytes: body.length };
      })()`),
      [id, mb],
    );
    const after = memoryKb(pid);
    const bodyKb = (run.outcome.bytes ?? mb * 1048576) / 1024;
    console.log(`note_write ${mb} MB: ${(run.ms / 1000).toFixed(1)} s; window process resident before ${(before.rss / 1024).toFixed(0)} MB, ` +
      `peak ${(after.hwm / 1024).toFixed(0)} MB (+${((after.hwm - before.rss) / bodyKb).toFixed(2)} x body), after ${(after.rss / 1024).toFixed(0)} MB; ` +
      `slowest ping ${run.slowest.toFixed(0)} ms over ${run.pings}; ${JSON.stringify(run.outcome).slice(0, 120)}`);
  }

  for (const [label, path] of [["named pipe", join(vault, "pipe.png")], ["1 GB file", huge]]) {
    const before = memoryKb(pid);
    resetPeak(pid);
    const run = await longExecute(
      whilePinging(`new Promise((resolve) => {
        const img = new Image();
        const timer = setTimeout(() => resolve("still loading after 60 s"), 60000);
        img.onload = () => { clearTimeout(timer); resolve("loaded"); };
        img.onerror = () => { clearTimeout(timer); resolve("error"); };
        img.src = window.vantorel.convertFileSrc(arguments[0]);
        document.body.appendChild(img);
      })`),
      [path],
    );
    const after = memoryKb(pid);
    console.log(`<img> of a ${label}: settled (${run.outcome}) after ${run.ms.toFixed(0)} ms; slowest ping ${run.slowest.toFixed(0)} ms ` +
      `over ${run.pings}; window process peak ${(after.hwm / 1024).toFixed(0)} MB (before ${(before.rss / 1024).toFixed(0)} MB)`);
  }
} finally {
  await app.close();
  await xvfb.kill();
  home.remove();
}
