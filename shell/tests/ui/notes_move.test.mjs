// Renaming, trashing, restoring and purging notes and folders through the real window,
// with the vault's watcher running beside the commands.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

test("notes and folders move, go to the trash and come back through the bridge", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "vault");
    mkdirSync(join(vault, "A", "sub"), { recursive: true });
    writeFileSync(join(vault, "Home.md"), "Start at [[Plan]].\n");
    writeFileSync(join(vault, "Inbox.md"), "# Goals\n\nmarmalade steps\n");
    writeFileSync(join(vault, "A", "sub", "y.md"), "yellowstone\n");
    writeFileSync(join(vault, "A", "sub", "picture.png"), "png");

    const run = await desktop.start();
    await run.session.waitReady();
    const invoke = async (name, args = {}) => {
      const answer = await run.session.invoke(name, args);
      assert.equal(answer.ok, true, `${name} ${JSON.stringify(args)} → ${JSON.stringify(answer)}`);
      return answer.value;
    };
    const found = async (word) =>
      (await invoke("search_notes", { query: word, limit: 5 })).map((hit) => [hit.note_id, hit.note_path]);
    assert.equal((await invoke("vault_pick_existing", { path: vault })).note_count, 3);
    const [[plan]] = await found("marmalade");
    const [[y]] = await found("yellowstone");

    assert.equal(await invoke("note_rename", { id: plan, newRelativePath: "  Projects/Plan  " }), "Projects/Plan.md");
    assert.equal(readFileSync(join(vault, "Projects", "Plan.md"), "utf8"), "# Goals\n\nmarmalade steps\n");
    assert.equal(existsSync(join(vault, "Inbox.md")), false);
    assert.deepEqual(await found("marmalade"), [[plan, "Projects/Plan.md"]]);
    const conflict = await run.session.invoke("note_rename", { id: y, newRelativePath: "Projects/Plan.md" });
    assert.deepEqual(conflict.error, { kind: "Conflict", message: "'Projects/Plan.md' already exists", retriable: false });

    assert.equal(await invoke("folder_rename", { oldPath: "A", newPath: "B/C" }), null);
    assert.deepEqual(await found("yellowstone"), [[y, "B/C/sub/y.md"]]);

    assert.equal(await invoke("folder_delete", { relativePath: "B" }), null);
    assert.equal(await invoke("note_delete", { id: plan }), null);
    assert.equal(existsSync(join(vault, "B")), false);
    const trash = readdirSync(join(vault, ".trash")).sort();
    assert.equal(trash.length, 3, JSON.stringify(trash));
    assert.deepEqual(trash.filter((name) => name.endsWith(".md")).sort(), [`${plan}.md`, `${y}.md`].sort());
    const kept = trash.find((name) => name.startsWith("B-"));
    assert.equal(readFileSync(join(vault, ".trash", kept, "C", "sub", "picture.png"), "utf8"), "png");
    assert.deepEqual(await invoke("sidebar_counts"), { starred: 0, trashed: 2 });
    assert.deepEqual((await invoke("notes_trash")).map((note) => [note.id, note.path]),
                     [[plan, "Projects/Plan.md"], [y, "B/C/sub/y.md"]]);
    assert.deepEqual(await found("yellowstone"), []);

    assert.equal(await invoke("note_restore", { id: y }), null);
    assert.equal(readFileSync(join(vault, "B", "C", "sub", "y.md"), "utf8"), "yellowstone\n");
    assert.deepEqual(await found("yellowstone"), [[y, "B/C/sub/y.md"]]);
    assert.equal(await invoke("note_purge_all"), null);
    assert.equal(existsSync(join(vault, ".trash")), false);
    assert.deepEqual(await invoke("sidebar_counts"), { starred: 0, trashed: 0 });
    assert.deepEqual(await invoke("notes_trash"), []);
  });
});
