// A local update channel for the test-only updater build: a throw-away minisign key pair
// and a server for the manifest and the program file.
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createServer } from "node:http";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// Signatures use the prehashed ("ED") form.
export function makeKey() {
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

// Serves `served.manifest` at "/updater/latest.json" and `served.program` at "/program",
// the program in pieces `served.pieceDelayMs` apart (0: at once).
export async function startUpdateServer() {
  const served = { manifest: "{}", program: Buffer.alloc(0), pieceDelayMs: 0 };
  const server = createServer(async (request, response) => {
    if (request.url === "/updater/latest.json") return response.end(served.manifest);
    if (request.url !== "/program") {
      response.statusCode = 404;
      return response.end();
    }
    const { program, pieceDelayMs } = served;
    if (!pieceDelayMs) return response.end(program);
    response.setHeader("Content-Length", program.length);
    const piece = 64 * 1024;
    for (let at = 0; at < program.length && !response.destroyed; at += piece) {
      response.write(program.subarray(at, at + piece));
      await new Promise((resolve) => setTimeout(resolve, pieceDelayMs));
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    served,
    endpoint: `${base}/updater/latest.json`,
    manifest: (version, signature) =>
      JSON.stringify({ version, notes: "n", pub_date: "2026-12-01T00:00:00Z",
        platforms: { "linux-x86_64": { url: `${base}/program`, signature } } }),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Starts the test-only updater build on `channel` with `key`; the file an update replaces
// is "installed-program" (text "old program"), alone in a folder of its own.
export async function startUpdateTestApp(desktop, channel, key) {
  const programDir = join(desktop.home.root, "program");
  mkdirSync(programDir);
  const target = join(programDir, "installed-program");
  writeFileSync(target, "old program");
  const run = await desktop.start({
    binary: process.env.VANTOREL_UPDATE_TEST_BINARY,
    env: {
      VANTOREL_TEST_UPDATER_ENDPOINT: channel.endpoint,
      VANTOREL_TEST_UPDATER_PUBKEY: key.pubkey,
      VANTOREL_TEST_UPDATER_TARGET_FILE: target,
    },
  });
  await run.session.waitReady();
  return { session: run.session, programDir, target };
}
