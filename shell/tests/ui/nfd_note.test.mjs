// A note whose file name is decomposed (NFD), as a vault synced from a Mac holds it:
// listed, opened, edited and saved through the window, the same file changed in place.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

const decomposed = "Cafe\u0301";
const composed = "Caf\u00e9";

test("a decomposed note is opened, edited and saved in place", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const { session } = await desktop.start();
    await session.waitReady();

    const vault = join(desktop.home.root, "synced vault");
    mkdirSync(join(vault, decomposed), { recursive: true });
    writeFileSync(join(vault, `${decomposed}.md`), "# Menu\r\n\r\ncroissant\r\n");
    writeFileSync(join(vault, decomposed, "Inner.md"), "inner\n");
    assert.equal((await session.invoke("vault_pick_existing", { path: vault })).ok, true);

    const listed = await session.invoke("notes_list", { sort: "TitleAsc", limit: 0, offset: 0 });
    const note = listed.value.find((row) => row.path === `${composed}.md`);
    assert.ok(note, JSON.stringify(listed));

    const opened = await session.invoke("note_read", { id: note.id });
    assert.equal(opened.ok, true, JSON.stringify(opened));
    assert.equal(opened.value.body, "# Menu\r\n\r\ncroissant\r\n");

    const saved = await session.invoke("note_write", { id: note.id, body: "# Menu\n\ncroissant\nespresso\n" });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    assert.deepEqual(readFileSync(join(vault, `${decomposed}.md`)),
                     Buffer.from("# Menu\r\n\r\ncroissant\r\nespresso\r\n"));
    assert.deepEqual((await session.invoke("note_read", { id: note.id })).value.body,
                     "# Menu\r\n\r\ncroissant\r\nespresso\r\n");

    // An image pasted into the inner note lands in the folder as it is spelled on disk.
    const pasted = await session.invoke("attachment_save", {
      notePath: `${composed}/Inner.md`, filename: "cup.png", extHint: null, bytesB64: "AAEC",
    });
    assert.deepEqual(pasted, { ok: true, value: `${composed}/cup.png` });
    assert.deepEqual(readFileSync(join(vault, decomposed, "cup.png")), Buffer.from([0, 1, 2]));

    // One spelling on disk throughout: nothing was created beside the decomposed names.
    assert.deepEqual(readdirSync(vault).filter((name) => !name.startsWith(".")).sort(),
                     [decomposed, `${decomposed}.md`].sort());
  });
});
