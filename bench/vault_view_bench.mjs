// Vault view benchmark on the synthetic vault of 10,000 notes, cards and list, run by hand after a build:
//   node bench/vault_view_bench.mjs [build/shell/vantorel] [build/bench/desktop_vault_writer] [card,list]
// - the vault route shown to its first 120 items painted, the `notes_list` call included (10 runs), and for
//   one more run where the time goes: the commands called, their answers' size and parsing, building, painting;
// - each reveal step of 120 items after scrolling to the end, until all 10,000 are built, and the part of it
//   the observer's callback (building the items) takes;
// - frame intervals while scrolling the fully built view.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { tempHome, startDisplay, launch, waitFor } from "../testing/ui/harness.mjs";

const binary = process.argv[2] ?? "build/shell/vantorel";
const writer = process.argv[3] ?? "build/bench/desktop_vault_writer";
const views = (process.argv[4] ?? "card,list").split(",");
const NOTES = 10_000;
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
};
const summary = (values) =>
  `median ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`;

// Runs an async page script in the background and polls for its answer: a step of a large vault may
// outlast one driver command.
async function inPage(session, body, args = []) {
  await session.execute(
    `window.__benchAnswer = undefined;
     (async (args) => { ${body.replaceAll("arguments[", "args[")} })([...arguments]).then(
       (value) => (window.__benchAnswer = { value }), (error) => (window.__benchAnswer = { error: String(error) }));`,
    args,
  );
  const answer = await waitFor(() => session.execute("return window.__benchAnswer ?? null"), 600_000, "no answer from the page");
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

const ITEM = { card: ".vt-note-card", list: ".vt-note-row" };
const SCROLLER = { card: ".vt-card-grid-scroll", list: ".vt-note-list" };

const { display, child: xvfb } = await startDisplay();
const home = tempHome();
try {
  const vault = join(home.root, "Vault");
  execFileSync(writer, [vault], { env: { ...process.env, ...home.env } });
  const app = await launch({ binary, home, display });
  try {
    const { session } = app;
    await session.waitReady();
    await session.call("POST", "/window/rect", { width: 1280, height: 800 });
    // Opening indexes the 10,000 notes and holds the page meanwhile: longer than one driver command may take.
    try {
      await session.execute(
        `window.__picked = null;
         window.vantorel.invoke("vault_pick_existing", { path: arguments[0] }).then(() => (window.__picked = "ok"), (e) => (window.__picked = String(e?.message ?? e)));`,
        [vault],
      );
    } catch {
      // The page answers again once the vault is open.
    }
    const picked = await waitFor(() => session.execute("return window.__picked"), 600_000, "the vault did not open");
    if (picked !== "ok") throw new Error(picked);
    await session.invoke("plugin:event|emit", { event: "vault://opened" });
    await waitFor(
      async () => (await session.execute("return document.querySelector('.vt-vault-count')?.textContent")) === `${NOTES} notes`,
      600_000,
      "the vault did not load",
    );
    const noteId = (await session.invoke("notes_paths")).value[0].id;
    const listCall = await inPage(
      session,
      `const start = performance.now();
       const list = await window.vantorel.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
       return [performance.now() - start, list.length];`,
    );
    console.log(`notes_list of ${listCall[1]} notes from the page: ${listCall[0].toFixed(1)} ms`);

    // The floor under the scrolling figures: the same scroll over a plain page of lines of text filling the
    // same window, with the program's own page hidden meanwhile.
    const floor = await inPage(
      session,
      `const root = document.getElementById("root");
       const plain = document.createElement("div");
       plain.style.cssText = "position:fixed;inset:0;overflow-y:auto;background:#fff;color:#000;font:13px sans-serif";
       plain.textContent = Array.from({ length: 10000 }, (_, i) => "Line " + i + " of a plain page").join("\\n");
       plain.style.whiteSpace = "pre";
       root.style.display = "none";
       document.body.append(plain);
       try {
         const idle = [];
         let last = await new Promise((r) => requestAnimationFrame(r));
         for (let i = 0; i < 60; i++) {
           const now = await new Promise((r) => requestAnimationFrame(r));
           idle.push(now - last);
           last = now;
         }
         const scrolled = [];
         for (let i = 0; i < 200; i++) {
           plain.scrollTop += 400;
           const now = await new Promise((r) => requestAnimationFrame(r));
           scrolled.push(now - last);
           last = now;
         }
         return { idle, scrolled };
       } finally {
         plain.remove();
         root.style.display = "";
       }`,
    );
    console.log(`floor: frame interval of an unchanged page: ${summary(floor.idle)}`);
    console.log(`floor: frame interval while scrolling a plain page: ${summary(floor.scrolled)}`);

    // Times each reveal step's script (the observer's callback, which builds the items) apart from the
    // style, layout and paint that follow; the lists made from here on use the wrapped observer.
    await session.execute(`
      const Native = window.IntersectionObserver;
      window.__revealScript = [];
      window.IntersectionObserver = class extends Native {
        constructor(callback, options) {
          super((entries, observer) => {
            const start = performance.now();
            callback(entries, observer);
            if (entries.some((entry) => entry.isIntersecting)) window.__revealScript.push(performance.now() - start);
          }, options);
        }
      };`);

    for (const view of views) {
      await session.execute(`window.__vantorel.stores.vaultPrefs.setVaultView(${JSON.stringify(view)})`);
      const firstPaint = [];
      for (let run = 0; run < 10; run++) {
        firstPaint.push(
          await inPage(
            session,
            `const v = window.__vantorel.stores;
             v.route.openNote(arguments[0]);
             await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
             const start = performance.now();
             v.route.showVault();
             while (document.querySelectorAll(arguments[1]).length < 120) await new Promise((r) => requestAnimationFrame(r));
             // The frame after the one that built them has painted them.
             await new Promise((r) => requestAnimationFrame(r));
             return performance.now() - start;`,
            [noteId, ITEM[view]],
          ),
        );
      }
      // Where the first paint's time goes: the commands the route calls, reading the list's answer,
      // building the first items, and painting them.
      const breakdown = await inPage(
        session,
        `const v = window.__vantorel.stores;
         const handler = window.webkit.messageHandlers.ipc;
         const post = handler.postMessage;
         const calls = [];
         let start = 0;
         handler.postMessage = async function (message) {
           const sent = performance.now();
           const reply = await post.call(handler, message);
           const received = performance.now();
           // The client takes a parsed answer as well: parsed here, it is parsed once, as without the wrapper.
           const value = typeof reply === "string" ? JSON.parse(reply) : reply;
           if (start > 0) {
             calls.push({ cmd: message.cmd, sent: sent - start, received: received - start, parse: performance.now() - received,
                          kb: typeof reply === "string" ? reply.length / 1024 : 0 });
           }
           return value;
         };
         try {
           v.route.openNote(arguments[0]);
           await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           start = performance.now();
           let built = 0;
           const observer = new MutationObserver(() => {
             if (!built && document.querySelectorAll(arguments[1]).length >= 120) built = performance.now() - start;
           });
           observer.observe(document.body, { childList: true, subtree: true });
           v.route.showVault();
           while (document.querySelectorAll(arguments[1]).length < 120) await new Promise((r) => requestAnimationFrame(r));
           await new Promise((r) => requestAnimationFrame(r));
           observer.disconnect();
           return { calls, built, painted: performance.now() - start };
         } finally {
           delete handler.postMessage;
         }`,
        [noteId, ITEM[view]],
      );
      await session.execute("window.__revealScript = []");
      const steps = await inPage(
        session,
        `const scroller = document.querySelector(arguments[1]);
         const times = [];
         let count = document.querySelectorAll(arguments[0]).length;
         while (count < arguments[2]) {
           const start = performance.now();
           scroller.scrollTop = scroller.scrollHeight;
           // As a user keeps the view at its end: items shown for the first time may turn out taller than
           // the room kept for them, and push the end away again.
           for (;;) {
             await new Promise((r) => requestAnimationFrame(r));
             if (document.querySelectorAll(arguments[0]).length !== count) break;
             scroller.scrollTop = scroller.scrollHeight;
           }
           await new Promise((r) => requestAnimationFrame(r));
           times.push(performance.now() - start);
           count = document.querySelectorAll(arguments[0]).length;
         }
         return times;`,
        [ITEM[view], SCROLLER[view], NOTES],
      );
      const frames = await inPage(
        session,
        `const scroller = document.querySelector(arguments[0]);
         scroller.scrollTop = 0;
         const intervals = [];
         let last = await new Promise((r) => requestAnimationFrame(r));
         while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 && intervals.length < 600) {
           scroller.scrollTop += 400;
           const now = await new Promise((r) => requestAnimationFrame(r));
           intervals.push(now - last);
           last = now;
         }
         return intervals;`,
        [SCROLLER[view]],
      );
      console.log(`${view}: vault route to the first 120 items painted: ${summary(firstPaint)}`);
      for (const call of breakdown.calls.filter((call) => call.sent >= 0)) {
        console.log(
          `${view}:   ${call.cmd}: sent at ${call.sent.toFixed(1)} ms, answered at ${call.received.toFixed(1)} ms (${call.kb.toFixed(0)} KB, JSON.parse ${call.parse.toFixed(1)} ms)`,
        );
      }
      console.log(`${view}:   first 120 items built at ${breakdown.built.toFixed(1)} ms, painted at ${breakdown.painted.toFixed(1)} ms`);
      console.log(`${view}: reveal step of 120 (to all ${NOTES}): ${summary(steps)}`);
      const scripts = await session.execute("return window.__revealScript");
      if (scripts.length > 0) console.log(`${view}:   of which the observer's callback (building the items): ${summary(scripts)}`);
      console.log(`${view}: frame interval while scrolling: ${summary(frames)}`);
    }
  } finally {
    await app.close();
  }
} finally {
  home.remove();
  await xvfb.kill();
}
