// Typing latency of the note editor in the program's window, run by hand after a build:
//   node bench/editor_typing_bench.mjs [build/shell/vantorel]
// Opens the generated ~1 MB note (~20,000 lines of mixed Markdown) and a ~10 KB note in the editor
// view with the cursor in the middle, then presses 300 real keys in each: every key's time from its
// keydown to the end of the next frame, as the page measures it. Prints p50, p95 and max per note;
// targets p50 <= 16 ms and p95 <= 33 ms.
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { sleep, waitFor } from "../testing/ui/harness.mjs";
import { windowWithGeneratedNotes } from "./window_with_notes.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const KEYS = 300;
const LETTERS = "the quick brown fox jumps over the lazy dog ";
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const { app, session: s, notes, slugs, close } = await windowWithGeneratedNotes(binary);
try {
  for (const name of ["small.md", "large.md"]) {
    const text = notes[name];
    const id = slugs.find((slug) => slug.path === name).id;
    const middle = text.indexOf("\n", text.length >> 1) + 1;
    await s.execute(`const v = window.__vantorel;
      v.stores.editorSettings.setEditorMode("edit");
      v.stores.editorSettings.setPendingCursor(arguments[0], arguments[1]);
      v.stores.route.openNote(arguments[0]);`, [id, middle]);
    await waitFor(
      () => s.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .cm-content`) === document.activeElement", [id]),
      30000,
      "editor not focused",
    );
    await sleep(1000);
    await s.execute(`
      window.__latencies = [];
      if (!window.__timingKeys) {
        window.__timingKeys = true;
        window.addEventListener("keydown", () => {
          const start = performance.now();
          requestAnimationFrame(() => {
            // A task posted from the frame callback runs once that frame's rendering is done.
            const channel = new MessageChannel();
            channel.port1.onmessage = () => window.__latencies.push(performance.now() - start);
            channel.port2.postMessage(0);
          });
        }, true);
      }`);
    // The driver gives up on a key that the page takes long to handle, though the key still
    // arrives: count those answers and go on once the page has timed the key.
    let driverErrors = 0;
    for (let i = 0; i < KEYS; i++) {
      const key = i % 60 === 59 ? "\uE007" : LETTERS[i % LETTERS.length];
      try {
        await s.call("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });
      } catch (error) {
        if (app.app.exitCode !== undefined) throw error;
        driverErrors++;
        await waitFor(async () => (await s.execute("return window.__latencies.length")) > i, 60000, "key not timed");
      }
    }
    await sleep(500);
    const latencies = (await s.execute("return window.__latencies")).sort((a, b) => a - b);
    const typed = await s.execute(
      "const e = document.querySelector('.vt-editor-view .cm-editor'); const state = window.__vantorel.editorViewOf(e).state; return [state.doc.length, state.doc.lines]",
    );
    console.log(
      `${name}: ${(text.length / 1024).toFixed(0)} KB, ${typed[1]} lines, ${latencies.length} keys ` +
        `(${typed[0] - text.length} characters added): p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
        `p95 ${percentile(latencies, 95).toFixed(1)} ms, max ${latencies[latencies.length - 1].toFixed(1)} ms` +
        (driverErrors ? ` (the driver gave up on ${driverErrors} keys)` : ""),
    );
  }
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(", ")}`);
} catch (error) {
  // Say whether the program itself ended, and how, beside what the driver answered.
  console.error(`${error.message}\nprogram exit: ${JSON.stringify(app.app.exitCode ?? "running")}\n${app.app.stderr.slice(-2000)}`);
  process.exitCode = 1;
} finally {
  await close();
}
