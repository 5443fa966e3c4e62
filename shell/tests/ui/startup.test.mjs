// Start-up as the user meets it: reopening the last vault, with its log lines.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requireTools, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, writeRecent, workspaceDir, dataRoot, warnLines, routeKind, policyViolations } from "./support.mjs";

// Each case prepares the home, then checks what the page and standard output show.
const cases = [
  {
    name: "no recent list",
    prepare: () => {},
    warn: null,
  },
  {
    name: "last vault is a plain file",
    prepare: (home) => {
      const file = join(home.root, "plain.md");
      writeFileSync(file, "# not a folder");
      writeRecent(home, file);
      return realpathSync(file);
    },
    warn: (file) => `error="vault path is invalid: not a directory: ${file}"`,
  },
  {
    name: "vault never opened on this machine",
    prepare: (home) => {
      const vault = join(home.root, "vault");
      mkdirSync(vault);
      writeRecent(home, vault);
    },
    warn: null,
    after: (home) => assert.equal(existsSync(join(dataRoot(home), "vaults")), false, "no workspace created"),
  },
  {
    name: "vault passes the checks but fails to open",
    prepare: (home) => {
      const vault = join(home.root, "vault");
      mkdirSync(vault);
      writeRecent(home, vault);
      const workspace = workspaceDir(home, realpathSync(vault));
      mkdirSync(workspace, { recursive: true });
      writeFileSync(join(workspace, "workspace.toml"), `schema_version = 1\nvault_path = "${realpathSync(vault)}"\ncreated_at = 1\nlast_mounted_at = 1\n`);
      // A folder where the database file belongs: opening the database fails.
      mkdirSync(join(workspace, "meta.db"));
    },
    warn: () => 'error="sqlite error: ',
  },
];

for (const c of cases) {
  test(`auto-open: ${c.name}`, async (t) => {
    if (!requireTools(t)) return;
    await withDesktop(async (desktop) => {
      const detail = c.prepare(desktop.home);
      const run = await desktop.start();
      await run.session.waitReady();
      if (c.warn) await run.app.waitForOutput(/auto-open last vault failed/, 5000);
      assert.equal((await run.session.invoke("vault_auto_open_pending")).value, false);
      assert.equal(await routeKind(run.session), "onboarding");
      assert.deepEqual(await policyViolations(run.session), []);
      await sleep(200);
      const lines = warnLines(run.app.stdout);
      if (!c.warn) {
        assert.deepEqual(lines, []);
      } else {
        assert.equal(lines.length, 1, run.app.stdout);
        assert.match(lines[0], /WARN|warn/);
        assert.ok(lines[0].includes("vantorel_lib"), lines[0]);
        assert.ok(lines[0].includes(c.warn(detail)), lines[0]);
      }
      c.after?.(desktop.home);
    });
  });
}
