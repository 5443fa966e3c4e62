// Updating through the window, in the test-only build whose update channel points at
// a local server and a key pair made for this test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { requireTools } from "../../../testing/ui/harness.mjs";
import { withDesktop } from "./support.mjs";
import { makeKey, startUpdateServer, startUpdateTestApp } from "./update_channel.mjs";

const RUN_UPDATE = `
  const update = await window.vantorel.invoke("plugin:updater|check");
  const channel = new window.vantorel.Channel();
  const messages = [];
  channel.onmessage = (message) => messages.push(message);
  const downloaded = await window.vantorel.invoke("plugin:updater|download", { onEvent: channel.id, rid: update.rid })
    .then((bytesRid) => ({ bytesRid }), (error) => ({ error }));
  await new Promise((resolve) => setTimeout(resolve, 100));
  if (downloaded.error) return { version: update.version, messages, downloadError: downloaded.error };
  const installed = await window.vantorel.invoke("plugin:updater|install", { updateRid: update.rid, bytesRid: downloaded.bytesRid })
    .then(() => "installed", (error) => ({ error }));
  return { version: update.version, messages, installed };`;

test("check, download with progress and signature check, install", { skip: !process.env.VANTOREL_UPDATE_TEST_BINARY }, async (t) => {
  if (!requireTools(t)) return;
  const key = makeKey();
  const other = makeKey();
  const program = Buffer.from("#!/bin/sh\necho new\n".repeat(20000));
  const tampered = Buffer.from(program);
  tampered[5] ^= 1;
  const channel = await startUpdateServer();
  const { served, manifest } = channel;
  served.program = program;
  try {
    await withDesktop(async (desktop) => {
      const { session, programDir, target } = await startUpdateTestApp(desktop, channel, key);

      served.manifest = manifest(process.env.VANTOREL_VERSION, key.sign(program));
      assert.deepEqual(await session.invoke("plugin:updater|check"), { ok: true, value: null });

      // Refused when the transfer ends: the archive changed on the way, or was signed
      // with another key. The download fails, so there is nothing to install.
      for (const [bytes, signature] of [[tampered, key.sign(program)], [program, other.sign(program)]]) {
        served.manifest = manifest("99.0.0", signature);
        served.program = bytes;
        const outcome = await session.execute(RUN_UPDATE);
        assert.equal(outcome.version, "99.0.0");
        assert.match(String(outcome.downloadError), /signature/, "download refused");
        assert.equal(outcome.installed, undefined);
        assert.ok(outcome.messages.some((message) => message.event === "Progress"), "the transfer ran");
        assert.ok(!outcome.messages.some((message) => message.event === "Finished"));
        assert.equal(readFileSync(target, "utf8"), "old program");
        assert.deepEqual(readdirSync(programDir), ["installed-program"], "nothing written beside the program");
      }

      served.manifest = manifest("99.0.0", key.sign(program));
      served.program = program;
      const outcome = await session.execute(RUN_UPDATE);
      assert.equal(outcome.installed, "installed");
      assert.deepEqual(outcome.messages[0], { event: "Started", data: { contentLength: program.length } });
      const progress = outcome.messages.slice(1).filter((message) => message.event === "Progress");
      assert.ok(progress.length >= 1);
      assert.equal(progress.reduce((sum, message) => sum + message.data.chunkLength, 0), program.length);
      assert.equal(outcome.messages.at(-1).event, "Finished");
      assert.deepEqual(readFileSync(target), program);
      assert.deepEqual(readdirSync(programDir), ["installed-program"]);
    });
  } finally {
    await channel.close();
  }
});
