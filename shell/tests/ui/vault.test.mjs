// Opening, reopening and closing a vault through the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { requireTools, waitFor } from "../../../testing/ui/harness.mjs";
import { withDesktop, dataRoot, routeKind, policyViolations } from "./support.mjs";

const recent = (home) => JSON.parse(readFileSync(join(dataRoot(home), "recent.json"), "utf8"));

test("a new vault, a vault with notes picked, closed, and reopened at the next start", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const created = join(desktop.home.root, "nested", "New Vault");
    const withNotes = join(desktop.home.root, "notes");
    mkdirSync(withNotes);
    writeFileSync(join(withNotes, "a.md"), "# A\n\nfirst note\n");

    const first = await desktop.start();
    await first.session.waitReady();
    // The first opening of a vault indexes it before it answers.
    const opened = await first.session.invoke("vault_pick_existing", { path: withNotes });
    assert.equal(opened.value.note_count, 1, JSON.stringify(opened));

    const made = await first.session.invoke("vault_create_new", { path: created, locale: "JA_jp" });
    assert.equal(made.ok, true, JSON.stringify(made));
    assert.equal(made.value.note_count, 1);
    const welcome = readFileSync(join(created, "Welcome.md"));
    assert.equal(welcome.length, 1391);
    assert.equal(createHash("sha256").update(welcome).digest("hex"),
                 "c3218695e69621fd73b6f0fed81d23007d50f9e3ef42f489ac3a16893c42941a");
    assert.equal(recent(desktop.home).last, realpathSync(created));

    // Picking an indexed vault answers before its reconcile, which then sends one
    // "vault://changed" with four empty lists; a note added meanwhile is then live.
    writeFileSync(join(withNotes, "b.md"), "# B\n\nadded while another vault was open\n");
    const changed = await first.session.execute(`
      const got = [];
      await window.vantorel.listen("vault://changed", (message) => got.push(message.payload));
      const picked = await window.vantorel.invoke("vault_pick_existing", { path: arguments[0] });
      const deadline = Date.now() + 10000;
      while (got.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 300));
      return { picked, got };`, [withNotes]);
    assert.equal(changed.picked.vault_path, realpathSync(withNotes));
    assert.deepEqual(changed.got, [{ inserted: [], updated: [], deleted: [], renamed: [] }]);
    const status = await first.session.invoke("vault_status");
    assert.equal(status.value.vault_path, realpathSync(withNotes));
    assert.equal(status.value.note_count, 2);

    // Search and settings answer through the same bridge.
    const hits = await first.session.invoke("search_notes", { query: "first", limit: 10 });
    assert.deepEqual(hits.value.map((hit) => hit.note_path), ["a.md"], JSON.stringify(hits));
    assert.deepEqual(await first.session.invoke("search_notes", { query: "   ", limit: 10 }), { ok: true, value: [] });
    assert.deepEqual(await first.session.invoke("set_semantic_threshold", { value: 1.5 }), { ok: true, value: 1 });
    assert.deepEqual(await first.session.invoke("semantic_threshold"), { ok: true, value: 1 });
    const config = await first.session.invoke("mcp_config");
    assert.deepEqual(Object.keys(JSON.parse(config.value.snippet)), ["mcpServers"]);
    await first.close();

    // The next start reopens the last vault on its own.
    const second = await desktop.start();
    await second.session.waitReady();
    await waitFor(async () => (await second.session.invoke("vault_status")).value !== null, 10000,
                  "the last vault was not reopened");
    assert.equal((await second.session.invoke("vault_status")).value.vault_path, realpathSync(withNotes));
    // The page learns of the reopened vault even when the event came before it listened.
    await waitFor(async () => (await routeKind(second.session)) === "vault", 5000, "page not told");
    assert.equal(await second.session.execute("return window.__vantorel.stores.stores.vaultPath()"), realpathSync(withNotes));

    assert.deepEqual(await policyViolations(second.session), []);
    const closed = await second.session.invoke("vault_close");
    assert.deepEqual(closed, { ok: true, value: null });
    assert.deepEqual(await second.session.invoke("vault_status"), { ok: true, value: null });
    assert.equal(recent(desktop.home).last, null);
    assert.deepEqual(await second.session.invoke("notes_scan"), {
      ok: false,
      error: { kind: "NoVault", message: "no vault is currently open", retriable: false },
    });
  });
});
