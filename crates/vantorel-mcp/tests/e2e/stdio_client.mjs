// The official MCP client over standard input and output:
//   node stdio_client.mjs <program> <vault> [--allow-pending-tools]
// runs "<program> mcp --vault <vault>" for each check and exits 0 when all pass.
import { spawn } from 'node:child_process';
import { check, exerciseServer, loadSdk, parseArgs } from './mcp_client_checks.mjs';

const INITIALIZE = JSON.stringify({
  jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
});

// Runs the program, writes `input` to its standard input and closes it.
function runRaw(program, vault, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['mcp', '--vault', vault], { stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
    child.stdin.end(input);
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const { Client, StdioClientTransport } = await loadSdk();

  const transport = new StdioClientTransport({
    command: args.program, args: ['mcp', '--vault', args.vault], stderr: 'pipe',
  });
  const client = new Client({ name: 'vantorel-e2e', version: '1.0.0' });
  await client.connect(transport);
  await exerciseServer(client, args);
  await client.close();

  // Standard output carries only protocol lines; end of input after initialize is success.
  const normal = await runRaw(args.program, args.vault,
    `${INITIALIZE}\n{not json\n${JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' })}\n`);
  check(normal.code === 0, `exit ${normal.code} after initialize and end of input: ${normal.stderr}`);
  const lines = normal.stdout.split('\n').filter((l) => l.length > 0).map((l) => JSON.parse(l));
  check(lines.length === 3, `three answers, got ${lines.length}`);
  check(lines[0].result.protocolVersion === '2024-11-05', 'protocol version 2024-11-05');
  check(lines[1].error.code === -32700, 'parse error for malformed JSON');
  check(JSON.stringify(lines[2]) === '{"jsonrpc":"2.0","id":1,"result":{}}', 'ping answered');

  const early = await runRaw(args.program, args.vault, '');
  check(early.code === 1, `exit ${early.code} when input ends before initialize`);
  check(early.stderr.includes('vantorel mcp: '), 'failure printed on standard error');
  check(early.stdout === '', 'nothing on standard output');
  console.log('stdio: all checks passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
