// Shared checks for the MCP SDK client tests: the official TypeScript client drives
// the server and every answer is compared with what the server promises.
import { Buffer } from 'node:buffer';
import net from 'node:net';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));

// The SDK lives in the project's test-only npm folder (testing/npm), or where
// VANTOREL_TEST_NPM points.
export async function loadSdk() {
  const root = process.env.VANTOREL_TEST_NPM ?? path.resolve(here, '../../../../testing/npm');
  const esm = path.join(root, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
  const load = (file) => import(pathToFileURL(path.join(esm, file)).href);
  const [{ Client }, { StdioClientTransport }, { StreamableHTTPClientTransport }, { McpError }] = await Promise.all([
    load('client/index.js'),
    load('client/stdio.js'),
    load('client/streamableHttp.js'),
    load('types.js'),
  ]);
  return { Client, StdioClientTransport, StreamableHTTPClientTransport, McpError };
}

// A port that is free on the loopback address right now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

export function parseArgs(argv) {
  const positional = argv.filter((a) => !a.startsWith('--'));
  if (positional.length < 2) {
    throw new Error('usage: <program> <vault> [--allow-pending-tools]');
  }
  return {
    program: positional[0],
    vault: positional[1],
    allowPendingTools: argv.includes('--allow-pending-tools'),
  };
}

async function expectMcpError(promise, code, messagePart, what) {
  try {
    await promise;
  } catch (error) {
    check(error.code === code, `${what}: code ${error.code} instead of ${code} (${error.message})`);
    check(String(error.message).includes(messagePart), `${what}: message "${error.message}"`);
    return;
  }
  throw new Error(`check failed: ${what} succeeded`);
}

// initialize (done by connect), tools/list, a tools/call and the error cases.
export async function exerciseServer(client, { allowPendingTools }) {
  const capabilities = client.getServerCapabilities();
  check(JSON.stringify(capabilities) === '{"tools":{}}', `capabilities ${JSON.stringify(capabilities)}`);
  const instructions = client.getInstructions();
  check(Buffer.byteLength(instructions ?? '', 'utf8') === 523, 'instructions of 523 bytes');

  const first = await client.listTools();
  const names = first.tools.map((t) => t.name);
  check(names.length === 21, `21 tools, got ${names.length}`);
  check(names[0] === 'append_note' && names[20] === 'update_note', `order ${names.join(',')}`);
  check(first.nextCursor === undefined, 'no cursor');
  for (const tool of first.tools) {
    check(tool.inputSchema?.type === 'object', `${tool.name} schema`);
  }
  const again = await client.listTools();
  check(JSON.stringify(again) === JSON.stringify(first), 'a second listing is identical');

  try {
    const result = await client.callTool({ name: 'list_tags', arguments: {} });
    check(result.isError === false, 'list_tags without the error flag');
    check(result.content.length === 1 && result.content[0].type === 'text', 'one text item');
    JSON.parse(result.content[0].text);
  } catch (error) {
    if (!(allowPendingTools && error.code === -32603 && String(error.message).includes('not implemented'))) throw error;
  }

  await expectMcpError(client.callTool({ name: 'read_note', arguments: {} }), -32602,
    'failed to deserialize parameters: missing field `path`', 'read_note without path');
  await expectMcpError(client.callTool({ name: 'SEARCH_NOTES', arguments: {} }), -32602, 'tool not found',
    'tool name in capitals');
  const prompts = await client.listPrompts();
  check(Array.isArray(prompts.prompts) && prompts.prompts.length === 0, 'prompts/list answered with an empty list');
  await client.ping();
}
