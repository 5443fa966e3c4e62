// The link graph, attachments, image names, exports and opening paths asked through the
// real window's bridge.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

test("graph, attachments, image names, exports and open_path answer through the window", async (t) => {
  if (!requireTools(t)) return;
  await withDesktop(async (desktop) => {
    const vault = join(desktop.home.root, "vault");
    mkdirSync(join(vault, "Daily"), { recursive: true });
    mkdirSync(join(vault, "img"), { recursive: true });
    writeFileSync(join(vault, "P.md"), "# P\n\n![[Q]] and [[R]]\n");
    writeFileSync(join(vault, "Q.md"), "# Q\n");
    writeFileSync(join(vault, "R.md"), "# R\n");
    writeFileSync(join(vault, "Daily", "n.md"), "# n\n");
    writeFileSync(join(vault, "img", "Cat.png"), "png");

    const run = await desktop.start();
    await run.session.waitReady();
    const opened = await run.session.invoke("vault_pick_existing", { path: vault });
    assert.equal(opened.ok, true, JSON.stringify(opened));

    const graph = await run.session.invoke("graph_data");
    assert.equal(graph.ok, true, JSON.stringify(graph));
    const byTitle = Object.fromEntries(graph.value.nodes.map((node) => [node.title, node]));
    assert.equal(byTitle.P.weight, 2, JSON.stringify(graph.value));
    assert.equal(byTitle.Q.weight, 1);
    assert.equal(byTitle.R.weight, 1);
    assert.deepEqual(graph.value.edges.map((edge) => [edge.source, edge.target]), [[byTitle.P.id, byTitle.R.id]]);

    const bytes = Buffer.from("picture bytes").toString("base64");
    const save = (extra) => run.session.invoke("attachment_save",
      { notePath: "Daily/n.md", filename: "Photo.PNG", extHint: null, bytesB64: bytes, ...extra });
    assert.deepEqual(await save({}), { ok: true, value: "Daily/Photo.png" });
    assert.deepEqual(await save({}), { ok: true, value: "Daily/Photo-1.png" });
    assert.equal(readFileSync(join(vault, "Daily", "Photo-1.png"), "utf8"), "picture bytes");
    const escaped = await save({ notePath: "../../x/n.md" });
    assert.equal(escaped.error?.kind, "InvalidVault", JSON.stringify(escaped));
    const badBase64 = await save({ bytesB64: "abc" });
    assert.equal(badBase64.error?.kind, "InvalidArg", JSON.stringify(badBase64));
    assert.match(badBase64.error.message, /^base64 decode: /);

    const images = await run.session.invoke("vault_image_basenames");
    assert.equal(images.value["cat.png"], "img/Cat.png", JSON.stringify(images));

    // No save dialog was shown in this run: an export anywhere is refused and nothing written.
    const target = join(desktop.home.root, "export.md");
    const exported = await run.session.invoke("export_write", { path: target, content: "x" });
    assert.equal(exported.error?.kind, "InvalidArg", JSON.stringify(exported));
    assert.equal(existsSync(target), false);

    const outside = join(desktop.home.root, "outside.txt");
    writeFileSync(outside, "not in the vault");
    const refused = await run.session.invoke("open_path", { path: outside });
    assert.equal(refused.error?.kind, "Io", JSON.stringify(refused));
    assert.equal(refused.error.message, `open ${outside}: not inside the open vault`);
  });
});
