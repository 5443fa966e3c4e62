// The program's window on a display and home of its own, with a vault of two generated notes
// (~10 KB "small.md", ~1 MB "large.md") opened and indexed: the set-up of the window benchmarks.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, startDisplay, tempHome, waitFor } from "../testing/ui/harness.mjs";
import { generatedNote } from "./generated_note.mjs";

export async function windowWithGeneratedNotes(binary) {
  const { display, child: xvfb } = await startDisplay();
  const home = tempHome();
  const app = await launch({ binary, home, display });
  const close = async () => {
    await app.close();
    await xvfb.kill();
    home.remove();
  };
  try {
    const s = app.session;
    await s.waitReady();
    await s.call("POST", "/window/rect", { width: 1280, height: 800 });
    const vault = join(home.root, "vault");
    mkdirSync(vault, { recursive: true });
    const notes = { "small.md": generatedNote(10 * 1024), "large.md": generatedNote(1024 * 1024) };
    for (const [name, text] of Object.entries(notes)) writeFileSync(join(vault, name), text);
    await s.invoke("vault_pick_existing", { path: vault });
    await s.invoke("plugin:event|emit", { event: "vault://opened" });
    let slugs = [];
    await waitFor(async () => (slugs = (await s.invoke("notes_paths")).value ?? []).length === 2, 30000, "notes not indexed");
    return { app, session: s, notes, slugs, close };
  } catch (error) {
    await close();
    throw error;
  }
}
