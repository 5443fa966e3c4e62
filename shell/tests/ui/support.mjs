// What the desktop UI tests share: a display and a private home per test, the
// program launched under the driver, and files of the data root.
import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { tempHome, startDisplay, launch, waitFor } from "../../../testing/ui/harness.mjs";

export const binary = process.env.VANTOREL_BINARY;
export const dist = process.env.VANTOREL_FRONTEND_DIST;

// Runs `body(ctx)` with a fresh display and home; everything is torn down after.
export async function withDesktop(body, { home = tempHome() } = {}) {
  const { display, child: xvfb } = await startDisplay();
  const runs = [];
  const ctx = {
    home,
    display,
    async start(options = {}) {
      const run = await launch({ binary, home, display, ...options });
      runs.push(run);
      return run;
    },
  };
  try {
    return await body(ctx);
  } finally {
    for (const run of runs) await run.close();
    await xvfb.kill();
    home.remove();
  }
}

export function dataRoot(home) {
  return join(home.env.XDG_DATA_HOME, "Vantorel");
}

export function writeRecent(home, lastVault) {
  mkdirSync(dataRoot(home), { recursive: true });
  writeFileSync(join(dataRoot(home), "recent.json"), JSON.stringify({ recent: [lastVault], last: lastVault }, null, 2));
}

// The workspace folder id: the first 16 bytes of the path's SHA-256 in lower-case
// Crockford base-32.
export function workspaceDir(home, canonicalVault) {
  const digest = createHash("sha256").update(canonicalVault).digest().subarray(0, 16);
  const alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
  let bits = 0;
  let value = 0;
  let id = "";
  for (const byte of digest) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      id += alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) id += alphabet[(value << (5 - bits)) & 31];
  return join(dataRoot(home), "vaults", id);
}

// The policy the start document must carry: the configured text with one source
// per script file of the front end, in key order.
export function expectedPolicy() {
  const scripts = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (name.endsWith(".js") || name.endsWith(".mjs")) scripts.push("/" + relative(dist, path));
    }
  };
  walk(dist);
  scripts.sort();
  const hashes = scripts.map((key) => `'sha256-${createHash("sha256").update(readFileSync(join(dist, key))).digest("base64")}'`);
  const base =
    "default-src 'self'; img-src 'self' asset: http://asset.localhost https://asset.localhost data: https: blob:; " +
    "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: http://ipc.localhost";
  return { base, full: base.replace("script-src 'self'", ["script-src 'self'", ...hashes].join(" ")) };
}

export function warnLines(stdout) {
  return stdout.split("\n").filter((line) => line.includes("auto-open last vault failed"));
}

// The route the page shows ("loading", "onboarding", "vault", "editor").
export function routeKind(session) {
  return session.execute("return window.__vantorel.stores.route.route().kind");
}

// Opens `vault` once (it becomes the vault to reopen), then starts the program again and
// waits for the vault route; `options` go to both starts.
export async function startInRememberedVault(desktop, vault, options = {}) {
  const first = await desktop.start(options);
  await first.session.waitReady();
  const picked = await first.session.invoke("vault_pick_existing", { path: vault });
  if (!picked.ok) throw new Error(`vault_pick_existing failed: ${JSON.stringify(picked.error)}`);
  await first.close();
  const run = await desktop.start(options);
  await run.session.waitReady();
  await waitFor(async () => (await routeKind(run.session)) === "vault", 10000, "no vault route");
  return run;
}

// Security-policy violations the page has seen since it loaded.
export function policyViolations(session) {
  return session.execute("return window.__vantorel.violations.slice()");
}
