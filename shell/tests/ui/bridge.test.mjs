// The page's IPC bridge: grant check texts, plug-in commands, events.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop, policyViolations } from "./support.mjs";

test("grant check, plug-in commands and event listeners", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start();
    await session.waitReady();

    assert.deepEqual(await session.invoke("ping"), { ok: true, value: "pong" });
    // The dispatcher answers only declared names, byte for byte.
    assert.deepEqual(await session.invoke("Ping"), { ok: false, error: "Command Ping not found" });
    assert.deepEqual(await session.invoke("vault_auto_open_pending"), { ok: true, value: false });
    // A failing command answers the three-key error record.
    assert.deepEqual(await session.invoke("note_read", { id: "x" }), {
      ok: false,
      error: { kind: "NoVault", message: "no vault is currently open", retriable: false },
    });
    // A note of an open vault crosses the bridge byte for byte, "\r\n" included; the index
    // keeps a note without front matter as the JSON text "null".
    const vault = join(desktop.home.root, "bridge vault");
    mkdirSync(vault);
    writeFileSync(join(vault, "Existing.md"), "# Existing\n");
    assert.equal((await session.invoke("vault_pick_existing", { path: vault })).ok, true);
    const created = await session.invoke("note_import", { filename: "Span.md", content: "# Span\r\n", folder: null });
    assert.equal(created.value.path, "Span.md", JSON.stringify(created));
    const edited = await session.invoke("note_write", { id: created.value.id, body: "# Span\n\nacross ✓\n" });
    assert.equal(edited.value.title, "Span", JSON.stringify(edited));
    assert.deepEqual(await session.invoke("note_read", { id: created.value.id }), {
      ok: true,
      value: { id: created.value.id, path: "Span.md", body: "# Span\r\n\r\nacross ✓\r\n", title: "Span",
               frontmatter_json: "null", starred: false },
    });
    assert.equal(readFileSync(join(vault, "Span.md"), "utf8"), "# Span\r\n\r\nacross ✓\r\n");
    assert.deepEqual(await session.invoke("plugin:app|version"), { ok: true, value: process.env.VANTOREL_VERSION });
    const refused = [
      ["plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"],
      ["plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"],
      ["plugin:window-state|save_window_state", "Command plugin:window-state|save_window_state not allowed by ACL"],
      ["plugin:window-state|restore_state", "Command plugin:window-state|restore_state not allowed by ACL"],
      ["plugin:window-state|filename", "Command plugin:window-state|filename not allowed by ACL"],
      ["no_such_cmd", "Command no_such_cmd not found"],
      ["plugin:path|join", "Command plugin:path|join not found"],
      ["plugin:opener|open_url", "Not allowed to open url file:///etc/passwd", { url: "file:///etc/passwd" }],
    ];
    for (const [cmd, error, args] of refused) {
      assert.deepEqual(await session.invoke(cmd, args ?? {}), { ok: false, error }, cmd);
    }
    for (const value of ["dark", "light", null]) {
      assert.deepEqual(await session.invoke("plugin:window|set_theme", { label: "main", value }), { ok: true, value: null });
    }

    const received = await session.execute(`
      const got = [];
      const stopA = await window.vantorel.listen("test://event", (message) => got.push(["a", message.payload]));
      const stopB = await window.vantorel.listen("test://event", (message) => got.push(["b", message.payload]));
      await window.vantorel.invoke("plugin:event|emit", { event: "test://event", payload: { n: 1 } });
      await window.vantorel.invoke("ping");
      await new Promise((resolve) => setTimeout(resolve, 100));
      await stopA();
      await stopB();
      await window.vantorel.invoke("plugin:event|emit", { event: "test://event", payload: { n: 2 } });
      await new Promise((resolve) => setTimeout(resolve, 100));
      return got;`);
    assert.deepEqual(received, [["a", { n: 1 }], ["b", { n: 1 }]]);

    // A reload drops the old page's subscriptions: its callback ids are reused by the new
    // page and must not receive the old page's events.
    await session.call("POST", "/refresh", {});
    await session.waitReady();
    await session.execute(`await window.vantorel.listen("test://old", () => {}); await window.vantorel.listen("test://old", () => {});`);
    await session.call("POST", "/refresh", {});
    await session.waitReady();
    const afterReload = await session.execute(`
      const got = [];
      await window.vantorel.listen("test://new", (message) => got.push(message.event));
      await window.vantorel.listen("test://new", (message) => got.push(message.event));
      await window.vantorel.invoke("plugin:event|emit", { event: "test://old", payload: 1 });
      await window.vantorel.invoke("plugin:event|emit", { event: "test://new", payload: 2 });
      await new Promise((resolve) => setTimeout(resolve, 100));
      return got;`);
    assert.deepEqual(afterReload, ["test://new", "test://new"]);

    // An open dialog waits for the user without holding up other calls.
    const whileOpen = await session.execute(`
      window.vantorel.invoke("plugin:dialog|open", { options: { directory: true } });
      return await window.vantorel.invoke("ping");`);
    assert.equal(whileOpen, "pong");
    assert.deepEqual(await policyViolations(session), []);
  });
});

test("a command's arguments reach it as the page wrote them", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start();
    await session.waitReady();
    const vault = join(desktop.home.root, "arguments vault");
    mkdirSync(vault);
    writeFileSync(join(vault, "Text.md"), "# Text\n");
    assert.equal((await session.invoke("vault_pick_existing", { path: vault })).ok, true);
    const listed = await session.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
    const id = listed.value[0].id;
    // Strings are read from the page's object as text, not through JSON: every one must
    // arrive byte for byte, a NUL, escapes and characters outside the first plane included.
    // Bodies of a megabyte and more are copied out on the command's thread: the same.
    const long = (line) => "# Text\n\n" + line.repeat(Math.ceil(1100000 / line.length));
    const bodies = [
      "# Text\n\nplain words\n",
      "# Text\n\nquote \" backslash \\ tab \t bell \u0007 end\n",
      "# Text\n\nNUL \u0000 inside\n",
      "# Text\n\n東京 한국어 émigré 🎉 \u{10FFFF}\n",
      "",
      long("plain words, a long note\n"),
      long("émigré 東京 🎉 \u0000 \" \\ tab \t end\n"),
    ];
    for (const body of bodies) {
      const written = await session.invoke("note_write", { id, body, unused: undefined });
      assert.equal(written.ok, true, JSON.stringify(written));
      assert.equal(readFileSync(join(vault, "Text.md"), "utf8"), body);
      assert.equal((await session.invoke("note_read", { id })).value.body, body);
    }
    // A lone surrogate has no UTF-8 form: refused as before, the file left as it was.
    const last = bodies.at(-1);
    for (const body of ["# Text\n\n\ud800\n", long("words \ud800 ")]) {
      const lone = await session.invoke("note_write", { id, body });
      assert.deepEqual(lone, { ok: false, error: "invalid args for command `note_write`: expected a JSON object" });
      assert.equal(readFileSync(join(vault, "Text.md"), "utf8"), last);
    }
    // A missing key and a value of the wrong type are named as before.
    assert.deepEqual(await session.invoke("note_write", { id }), {
      ok: false,
      error: "invalid args `body` for command `note_write`: missing required key `body`",
    });
    const wrongType = await session.invoke("note_write", { id, body: 5 });
    assert.equal(wrongType.ok, false);
    assert.match(wrongType.error, /^invalid args `body` for command `note_write`/);
  });
});
