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
