// Locks, note lists and the folder tree asked through the real window's bridge.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

test("locks are stored and listed; lists, queries and folders answer through the window", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "vault");
    for (const folder of ["Archive", "archive/2020", "archive-old", "images", "empty", ".obsidian"]) {
      mkdirSync(join(vault, folder), { recursive: true });
    }
    writeFileSync(join(vault, "a.md"), "---\ntags: [plan]\n---\n# A\n\nSee [[b]].\n");
    writeFileSync(join(vault, "b.md"), "# B\n\nBody.\n");
    writeFileSync(join(vault, "Archive", "old.md"), "# Old\n");
    writeFileSync(join(vault, "archive", "2020", "x.md"), "# X\n");
    writeFileSync(join(vault, "archive-old", "y.md"), "# Y\n");
    writeFileSync(join(vault, "images", "cat.png"), "png");
    writeFileSync(join(vault, ".obsidian", "app.json"), JSON.stringify({ userIgnoreFilters: ["archive"] }));

    const run = await desktop.start();
    await run.session.waitReady();
    const opened = await run.session.invoke("vault_pick_existing", { path: vault });
    assert.equal(opened.value.note_count, 5, JSON.stringify(opened));

    assert.deepEqual(await run.session.invoke("folder_set_locked", { path: " /Archive/ ", value: true }),
                     { ok: true, value: null });
    const state = JSON.parse(readFileSync(join(vault, ".vantorel", "state.json"), "utf8"));
    assert.equal(state.folders.Archive.locked, true);
    assert.equal(typeof state.folders.Archive.ts, "number");
    assert.deepEqual(await run.session.invoke("vault_locks"),
                     { ok: true, value: { note_ids: [], folder_paths: ["Archive"] } });

    const all = await run.session.invoke("notes_list", { sort: "UpdatedDesc", limit: 0, offset: 0 });
    assert.equal(all.value.length, 5, JSON.stringify(all));
    // The driver hands objects back with their keys re-ordered: the set is what counts here.
    assert.deepEqual(Object.keys(all.value[0]).sort(), ["backlink_count", "cover_url", "created_at", "excerpt", "id",
                                                         "path", "starred", "tags", "title", "updated_at", "word_count"]);
    assert.deepEqual(await run.session.invoke("notes_list", { sort: "UpdatedDesc", limit: -5, offset: 0 }), all);
    assert.deepEqual(await run.session.invoke("query_notes", { query: "" }), all);
    const tagged = await run.session.invoke("query_notes", { query: "tag:plan" });
    assert.deepEqual(tagged.value.map((note) => note.path), ["a.md"]);
    const bogus = await run.session.invoke("query_notes", { query: "sort:bogus" });
    assert.equal(bogus.error.kind, "QuerySyntax", JSON.stringify(bogus));

    const bId = all.value.find((note) => note.path === "b.md").id;
    const backlinks = await run.session.invoke("note_backlinks", { id: bId });
    assert.deepEqual(backlinks.value.map((note) => note.path), ["a.md"]);
    assert.deepEqual(await run.session.invoke("vault_tags"), { ok: true, value: [{ tag: "plan", count: 1 }] });

    assert.deepEqual(await run.session.invoke("vault_folders"),
                     { ok: true, value: ["Archive", "archive-old", "empty"] });
  });
});
