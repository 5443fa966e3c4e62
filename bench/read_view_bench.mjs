// Read view benchmark, run by hand after a build:
//   node bench/read_view_bench.mjs [build/shell/vantorel]
// Opens the generated ~1 MB note and a ~10 KB note in the editor, then times in the page from
// a click on the mode toggle to the page shown with its passes done (chevrons in place, two frames
// later), five times each; the time is taken inside the page. Prints p50 and every run; targets
// p50 <= 1.5 s and <= 60 ms.
import { waitFor } from "../testing/ui/harness.mjs";
import { windowWithGeneratedNotes } from "./window_with_notes.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const RUNS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { session: s, notes, slugs, close } = await windowWithGeneratedNotes(binary);
try {
  for (const name of ["small.md", "large.md"]) {
    const id = slugs.find((slug) => slug.path === name).id;
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      // Back to the editor (the toggle stores the mode), from a timer: leaving a large page may
      // outlast a WebDriver call.
      await s.execute(`setTimeout(() => { const v = window.__vantorel; v.stores.editorSettings.setEditorMode("edit");
        v.stores.route.showVault(); setTimeout(() => v.stores.route.openNote(arguments[0])); });`, [id]);
      await waitFor(async () => s.execute("return document.querySelector(`.vt-editor-view[data-note-id='${arguments[0]}'] .cm-content`) !== null", [id]), 180000, "editor not shown");
      // Measured inside the page and read back afterwards: the click starts from a timer so that
      // this call returns at once, as a large note takes longer than one WebDriver call may last.
      await s.execute(`
        window.__readTiming = "pending";
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        setTimeout(async () => {
          const start = performance.now();
          document.querySelector(".vt-editor-view .vt-mode-toggle").click();
          while (!document.querySelector(".vt-read-view h2 > .vt-fold-chevron")) {
            if (performance.now() - start > 120000) return (window.__readTiming = "timeout");
            await new Promise((resolve) => setTimeout(resolve, 0));
          }
          await frame();
          await frame();
          window.__readTiming = performance.now() - start;
        });`);
      let time;
      await waitFor(async () => (time = await s.execute("return window.__readTiming")) !== "pending", 180000, "read view not shown");
      if (typeof time !== "number") throw new Error(`${name}: read view not shown within 120 s`);
      times.push(time);
    }
    console.log(
      `${name} (${(notes[name].length / 1024).toFixed(0)} KB): mode toggle to page shown with passes done, ` +
        `p50 ${median(times).toFixed(1)} ms; runs ${times.map((t) => t.toFixed(1)).join(", ")} ms`,
    );
  }
} finally {
  await close();
}
