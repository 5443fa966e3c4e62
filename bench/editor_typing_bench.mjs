// Typing latency of the note editor, run by hand against a program that embeds the editor host page:
//   node bench/editor_typing_bench.mjs [build-host/shell/vantorel]
// (build that program with -DVANTOREL_FRONTEND_DIST=<the host page built by
//  apps/desktop/tests/editor-host/vite.config.ts>). For a ~1 MB note of ~20,000 lines of mixed Markdown
// and a ~10 KB note, the cursor in the middle, 300 real key presses: each key's time from keydown to
// the end of the next frame, as the page measures it.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, sleep, startDisplay, tempHome } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build-host/shell/vantorel";
const KEYS = 300;
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

function mixedMarkdown(targetBytes) {
  const blocks = [
    (i) => `## Section ${i}\n`,
    (i) => `Paragraph ${i} with **bold**, *italic*, \`code\`, a [[Note ${i % 50}]] link, #tag${i % 9} and $x_${i}$ math.\n`,
    (i) => `- item ${i}\n  - child with ~~strike~~ and ==mark==\n- [x] done ${i}\n- [ ] open ${i}\n`,
    (i) => `> [!note] Callout ${i}\n> body line\n`,
    (i) => "```js\nconst v" + i + " = " + i + ";\n```\n",
    () => "\n",
    (i) => `1. first ${i}\n2. second\n`,
    (i) => `Plain text line number ${i} that goes on for a while to fill the width of the editor.\n`,
  ];
  let out = "# Big note\n\n";
  for (let i = 0; out.length < targetBytes; i++) out += blocks[i % blocks.length](i);
  return out;
}

const { display, child: xvfb } = await startDisplay();
const home = tempHome();
const app = await launch({ binary, home, display });
try {
  const s = app.session;
  await s.waitReady();
  await s.call("POST", "/window/rect", { width: 1280, height: 800 });
  const vault = join(home.root, "vault");
  mkdirSync(vault, { recursive: true });
  const notes = { "big.md": mixedMarkdown(1_000_000), "small.md": mixedMarkdown(10_000) };
  for (const [name, text] of Object.entries(notes)) writeFileSync(join(vault, name), text);
  await s.invoke("vault_pick_existing", { path: vault });

  for (const [name, text] of Object.entries(notes)) {
    const middle = text.indexOf("\n", text.length >> 1) + 1;
    await s.execute("return window.editorHost.mount(arguments[0])", [{ path: name, vault, cursor: middle, lineNumbers: true }]);
    await sleep(500);
    await s.execute(`
      window.__latencies = [];
      if (!window.__timingKeys) window.__timingKeys = window.addEventListener("keydown", () => {
        const start = performance.now();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => window.__latencies.push(performance.now() - start);
          channel.port2.postMessage(0);
        });
      }, true) ?? true;`);
    const letters = "the quick brown fox jumps over the lazy dog ";
    // The driver delivers keys one by one and slowly: send them in short batches under its time limit.
    for (let batch = 0; batch < KEYS; batch += 20) {
      const actions = [];
      for (let i = batch; i < Math.min(KEYS, batch + 20); i++) {
        const key = i % 60 === 59 ? "\uE007" : letters[i % letters.length];
        actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
      }
      await s.call("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
    }
    await sleep(500);
    const latencies = (await s.execute("return window.__latencies")).sort((a, b) => a - b);
    const lines = await s.execute("return window.editorHost.view().state.doc.lines");
    console.log(
      `${name}: ${(text.length / 1024).toFixed(0)} KB, ${lines} lines, ${latencies.length} keys: ` +
        `p50 ${percentile(latencies, 50).toFixed(1)} ms, p95 ${percentile(latencies, 95).toFixed(1)} ms, ` +
        `max ${latencies[latencies.length - 1].toFixed(1)} ms`,
    );
  }
} finally {
  await app.close();
  await xvfb.kill();
  home.remove();
}
