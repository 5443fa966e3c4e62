// Updating through the window, in the test-only build whose update channel points at
// a local server and a key pair made for this test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";

// A throw-away minisign key pair; signatures use the prehashed ("ED") form.
function makeKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  const file = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64")}\n`;
  return {
    pubkey: Buffer.from(file).toString("base64"),
    sign(bytes, trusted = "timestamp:1 file:vantorel") {
      const signature = sign(null, createHash("blake2b512").update(bytes).digest(), privateKey);
      const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
      const line = Buffer.concat([Buffer.from("ED"), id, signature]).toString("base64");
      const text = `untrusted comment: signature\n${line}\ntrusted comment: ${trusted}\n${global.toString("base64")}\n`;
      return Buffer.from(text).toString("base64");
    },
  };
}

const RUN_UPDATE = `
  const update = await window.vantorel.invoke("plugin:updater|check");
  const channel = new window.vantorel.Channel();
  const messages = [];
  channel.onmessage = (message) => messages.push(message);
  const bytesRid = await window.vantorel.invoke("plugin:updater|download", { onEvent: channel.id, rid: update.rid });
  await new Promise((resolve) => setTimeout(resolve, 100));
  const installed = await window.vantorel.invoke("plugin:updater|install", { updateRid: update.rid, bytesRid })
    .then(() => "installed", (error) => ({ error }));
  return { version: update.version, messages, installed };`;

test("check, download with progress, verified install", { skip: !process.env.VANTOREL_UPDATE_TEST_BINARY }, async (t) => {
  if (!requireTools(t)) return;
  const key = makeKey();
  const other = makeKey();
  const program = Buffer.from("#!/bin/sh\necho new\n".repeat(20000));
  const tampered = Buffer.from(program);
  tampered[5] ^= 1;
  const served = { manifest: "{}", program };
  const server = createServer((request, response) => {
    if (request.url === "/updater/latest.json") return response.end(served.manifest);
    if (request.url === "/program") return response.end(served.program);
    response.statusCode = 404;
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const manifest = (version, signature) =>
    JSON.stringify({ version, notes: "n", pub_date: "2026-12-01T00:00:00Z",
      platforms: { "linux-x86_64": { url: `${base}/program`, signature } } });
  try {
    await withDesktop(async (desktop) => {
      const target = join(desktop.home.root, "installed-program");
      writeFileSync(target, "old program");
      const { session } = await desktop.start({
        binary: process.env.VANTOREL_UPDATE_TEST_BINARY,
        env: {
          VANTOREL_TEST_UPDATER_ENDPOINT: `${base}/updater/latest.json`,
          VANTOREL_TEST_UPDATER_PUBKEY: key.pubkey,
          VANTOREL_TEST_UPDATER_TARGET_FILE: target,
        },
      });
      await session.waitReady();

      served.manifest = manifest(process.env.VANTOREL_VERSION, key.sign(program));
      assert.deepEqual(await session.invoke("plugin:updater|check"), { ok: true, value: null });

      // Refused: the archive changed on the way, or signed with another key.
      for (const [bytes, signature] of [[tampered, key.sign(program)], [program, other.sign(program)]]) {
        served.manifest = manifest("99.0.0", signature);
        served.program = bytes;
        const outcome = await session.execute(RUN_UPDATE);
        assert.equal(outcome.version, "99.0.0");
        assert.ok(outcome.installed.error, "install refused");
        assert.equal(readFileSync(target, "utf8"), "old program");
      }

      served.manifest = manifest("99.0.0", key.sign(program));
      served.program = program;
      const outcome = await session.execute(RUN_UPDATE);
      assert.equal(outcome.installed, "installed");
      assert.deepEqual(outcome.messages[0], { event: "Started", data: { contentLength: program.length } });
      const progress = outcome.messages.slice(1).filter((message) => message.event === "Progress");
      assert.ok(progress.length >= 1);
      assert.equal(progress.reduce((sum, message) => sum + message.data.chunkLength, 0), program.length);
      assert.deepEqual(readFileSync(target), program);
    });
  } finally {
    server.close();
  }
});
