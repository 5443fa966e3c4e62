// Note files through the official MCP client over standard input and output: a vault
// whose names are stored decomposed, as a Mac writes them, the version a restore keeps,
// and two servers appending to one note at once.
//   node note_files_client.mjs <program>
// exits 0 when all checks pass.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, loadSdk } from './mcp_client_checks.mjs';

const NFC = 'Caf\u00e9';
const NFD = 'Cafe\u0301';

async function connect(sdk, program, vault, home) {
  const transport = new sdk.StdioClientTransport({
    command: program,
    args: ['mcp', '--vault', vault],
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share') },
    stderr: 'pipe',
  });
  const client = new sdk.Client({ name: 'vantorel-note-files-e2e', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  check(result.isError === false, `${name} without the error flag`);
  return result.content[0].text;
}

async function callJson(client, name, args) {
  return JSON.parse(await call(client, name, args));
}

const names = (folder) => fs.readdirSync(folder).sort();
const read = (file) => fs.readFileSync(file, 'utf8');

async function decomposedNames(client, vault) {
  // The index learns the notes by writes; then the files get decomposed names, as a
  // sync from a Mac leaves them.
  await call(client, 'create_note', { path: `${NFC}.md`, content: 'one\n' });
  fs.renameSync(path.join(vault, `${NFC}.md`), path.join(vault, `${NFD}.md`));
  fs.mkdirSync(path.join(vault, NFD));
  const inner = await callJson(client, 'create_note', { path: `${NFC}/n.md`, content: 'inner\n' });
  check(inner.path === `${NFC}/n.md`, `create_note in the decomposed folder answered ${JSON.stringify(inner)}`);
  check(names(vault).join('|') === [NFD, `${NFD}.md`].sort().join('|'), `vault holds ${names(vault)}`);

  const listed = await callJson(client, 'list_notes', {});
  const paths = listed.notes.map((note) => note.path).sort();
  check(paths.join('|') === [`${NFC}.md`, `${NFC}/n.md`].sort().join('|'), `list_notes ${JSON.stringify(paths)}`);

  const note = `${NFC}.md`;
  const file = path.join(vault, `${NFD}.md`);
  check((await callJson(client, 'read_note', { path: note })).body === 'one\n', 'read_note');
  await call(client, 'edit_note', { path: note, old_string: 'one', new_string: 'two' });
  check(read(file) === 'two\n', `edit_note changed the file: ${JSON.stringify(read(file))}`);
  await call(client, 'append_note', { path: note, content: 'three' });
  check(read(file) === 'two\nthree', `append_note changed the file: ${JSON.stringify(read(file))}`);
  check((await callJson(client, 'note_history', { path: note })).total === 1, 'note_history found the versions');
  check(names(vault).length === 2, `no second file: ${names(vault)}`);

  await call(client, 'rename_note', { path: `${NFC}/n.md`, new_path: `${NFC}/m.md` });
  check(names(path.join(vault, NFD)).join('|') === 'm.md', 'rename_note moved the file inside the folder found');
  await call(client, 'rename_note', { path: note, new_path: 'moved.md' });
  check(read(path.join(vault, 'moved.md')) === 'two\nthree' && !fs.existsSync(file), 'rename_note moved the file');
  await call(client, 'rename_note', { path: 'moved.md', new_path: note });
  fs.renameSync(path.join(vault, `${NFC}.md`), file);

  await call(client, 'delete_note', { path: note });
  check(!fs.existsSync(file), 'delete_note removed the file');
  const trashed = names(path.join(vault, '.trash')).filter((name) => /^[0-9A-Z]{26}\.md$/.test(name));
  check(trashed.length === 1 && read(path.join(vault, '.trash', trashed[0])) === 'two\nthree',
    `the trash holds the note under its id: ${trashed}`);
}

async function twins(client, vault) {
  await call(client, 'create_note', { path: `${NFC}.md`, content: 'composed\n' });
  fs.writeFileSync(path.join(vault, `${NFD}.md`), 'decomposed\n');
  await call(client, 'edit_note', { path: `${NFC}.md`, old_string: 'composed', new_string: 'changed' });
  check(read(path.join(vault, `${NFC}.md`)) === 'changed\n', 'the composed file changed');
  check(read(path.join(vault, `${NFD}.md`)) === 'decomposed\n', 'the decomposed twin is untouched');
}

async function restoreKeepsTheReplacedText(client) {
  await call(client, 'create_note', { path: 'r.md', content: 'x\n' });
  await call(client, 'update_note', { path: 'r.md', content: 'x2\n' });
  const first = (await callJson(client, 'note_history', { path: 'r.md' })).versions[0].id;
  await call(client, 'update_note', { path: 'r.md', content: 'y1\n' });
  await call(client, 'restore_note', { path: 'r.md', version_id: first });
  const history = await callJson(client, 'note_history', { path: 'r.md' });
  let kept;
  for (const version of history.versions) {
    if ((await call(client, 'note_version', { path: 'r.md', version_id: version.id })) === 'y1\n') kept = version.id;
  }
  check(kept !== undefined, `a version holds y1: ${JSON.stringify(history)}`);
  await call(client, 'restore_note', { path: 'r.md', version_id: kept });
  check((await callJson(client, 'read_note', { path: 'r.md' })).body === 'y1\n', 'y1 restored');
}

async function twoServersAppend(sdk, program, vault, home, first) {
  await call(first, 'create_note', { path: 'shared.md', content: 'start\n' });
  const second = await connect(sdk, program, vault, home);
  try {
    const appends = [];
    for (let i = 0; i < 20; i += 1) {
      appends.push(call(first, 'append_note', { path: 'shared.md', content: `first ${i}\n` }));
      appends.push(call(second, 'append_note', { path: 'shared.md', content: `second ${i}\n` }));
    }
    await Promise.all(appends);
  } finally {
    await second.close();
  }
  const lines = read(path.join(vault, 'shared.md')).split('\n').filter((line) => line !== '');
  check(lines.length === 41, `every append landed: ${lines.length} lines`);
}

async function main() {
  const program = process.argv[2];
  if (!program) throw new Error('usage: note_files_client.mjs <program>');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-note-files-'));
  const home = path.join(scratch, 'home');
  fs.mkdirSync(home);
  const sdk = await loadSdk();
  try {
    for (const [name, run] of [['decomposed', decomposedNames], ['twins', twins],
      ['restore', restoreKeepsTheReplacedText], ['two servers', null]]) {
      const vault = path.join(scratch, name.replace(' ', '-'));
      fs.mkdirSync(vault);
      const client = await connect(sdk, program, vault, home);
      try {
        if (run) await run(client, vault);
        else await twoServersAppend(sdk, program, vault, home, client);
      } finally {
        await client.close();
      }
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log('note files: all checks passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
