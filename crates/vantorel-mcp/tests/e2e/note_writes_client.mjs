// The write, history and folder tools through the official MCP client over standard
// input and output, on a fixture vault built here:
//   node note_writes_client.mjs <program>
// runs "<program> mcp --vault <temporary vault>" with HOME in a temporary folder and
// exits 0 when all checks pass.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, loadSdk } from './mcp_client_checks.mjs';

function writeFile(root, rel, content) {
  const file = path.join(root, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  check(result.isError === false, `${name} without the error flag`);
  check(result.content.length === 1 && result.content[0].type === 'text', `${name}: one text item`);
  return result.content[0].text;
}

async function callJson(client, name, args) {
  return JSON.parse(await call(client, name, args));
}

async function expectError(client, name, args, code, message) {
  try {
    await client.callTool({ name, arguments: args });
  } catch (error) {
    check(error.code === code, `${name}: code ${error.code} instead of ${code} (${error.message})`);
    check(String(error.message).includes(message), `${name}: message "${error.message}"`);
    return;
  }
  throw new Error(`check failed: ${name} succeeded`);
}

async function main() {
  const program = process.argv[2];
  if (!program) throw new Error('usage: note_writes_client.mjs <program>');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-writes-'));
  const vault = path.join(scratch, 'vault');
  writeFile(vault, 'e.md', 'aXa');
  writeFile(vault, 'docs/a.md', '# A\n');
  writeFile(vault, 'docs/sub/b.md', '# B\n');
  writeFile(vault, 'docs/img.png', 'PNG bytes');
  writeFile(vault, 'Inbox/x.md', 'first\n');

  const { Client, StdioClientTransport } = await loadSdk();
  const home = path.join(scratch, 'home');
  fs.mkdirSync(home);
  const transport = new StdioClientTransport({
    command: program,
    args: ['mcp', '--vault', vault],
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share') },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'vantorel-writes-e2e', version: '1.0.0' });
  await client.connect(transport);
  try {
    // The fresh workspace has an empty index: writes index what they touch, and the
    // untouched notes are brought in by writing them once.
    for (const rel of ['e.md', 'docs/a.md', 'docs/sub/b.md', 'Inbox/x.md']) {
      const body = fs.readFileSync(path.join(vault, rel), 'utf8');
      fs.rmSync(path.join(vault, rel));
      const created = await callJson(client, 'create_note', { path: rel, content: body });
      check(created.path === rel, `create_note answered ${JSON.stringify(created)}`);
    }

    await expectError(client, 'edit_note', { path: 'e.md', old_string: 'a', new_string: 'b' }, -32602,
      'old_string matches 2 places in e.md.');
    const edited = await call(client, 'edit_note', { path: 'e.md', old_string: 'a', new_string: 'b', replace_all: true });
    check(edited === '{"ok":true,"path":"e.md","replacements":2}', `edit_note answered ${edited}`);
    check(fs.readFileSync(path.join(vault, 'e.md'), 'utf8') === 'bXb', 'e.md holds bXb');

    // A version, then a diff against it, then the same text back with CRLF and a BOM.
    await call(client, 'update_note', { path: 'Inbox/x.md', content: 'second\n' });
    const history = await callJson(client, 'note_history', { path: 'Inbox/x.md' });
    check(history.total === 1 && history.versions.length === 1, `history ${JSON.stringify(history)}`);
    const version = history.versions[0].id;
    const diff = await call(client, 'note_diff', { path: 'Inbox/x.md', from: version });
    check(diff.startsWith(`--- version ${version}\n+++ current\n@@`), `diff ${JSON.stringify(diff)}`);
    fs.writeFileSync(path.join(vault, 'Inbox/x.md'), '\uFEFFfirst\r\n');
    const same = await call(client, 'note_diff', { path: 'Inbox/x.md', from: version });
    check(same === '(no changes)', `diff after CRLF and BOM ${JSON.stringify(same)}`);

    // A moved folder keeps its notes (their history goes with them).
    const renamed = await call(client, 'rename_folder', { path: 'Inbox', new_path: 'Archive/2026' });
    check(renamed === '{"ok":true,"path":"Archive/2026","moved_notes":1}', `rename_folder answered ${renamed}`);
    const moved = await callJson(client, 'note_history', { path: 'Archive/2026/x.md' });
    check(moved.total === 1 && moved.versions[0].id === version, 'the history moved with the note');

    const deleted = await call(client, 'delete_folder', { path: 'docs' });
    check(deleted === '{"ok":true,"path":"docs","deleted_notes":2}', `delete_folder answered ${deleted}`);
    check(!fs.existsSync(path.join(vault, 'docs')), 'docs is gone');
    const trash = fs.readdirSync(path.join(vault, '.trash'));
    check(trash.filter((name) => /^[0-9A-Z]{26}\.md$/.test(name)).length === 2, `trash ${trash}`);
    const kept = trash.find((name) => name.startsWith('docs-'));
    check(kept && fs.readFileSync(path.join(vault, '.trash', kept, 'img.png'), 'utf8') === 'PNG bytes',
      'img.png recoverable from .trash');
    await expectError(client, 'note_history', { path: 'docs/a.md' }, -32602, 'not found: docs/a.md');

    await expectError(client, 'update_note', { path: '../outside.md', content: 'x' }, -32602,
      "path must be a relative path without '..'");
    await expectError(client, 'update_note', { path: `.trash/${trash.find((n) => n.endsWith('.md'))}`, content: 'x' }, -32602,
      'path must not name a hidden file or folder');
  } finally {
    await client.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log('note writes: all checks passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
