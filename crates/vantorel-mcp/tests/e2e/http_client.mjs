// The official MCP client over streamable HTTP with the bearer token:
//   node http_client.mjs <program> <vault> [--allow-pending-tools]
// runs "<program> mcp --vault <vault> --http 127.0.0.1:<free port>", reads the token
// file named in its banner, and exits 0 when all checks pass.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { check, exerciseServer, freePort, loadSdk, parseArgs } from './mcp_client_checks.mjs';

const UNAUTHORIZED = 'unauthorized: send Authorization: Bearer <token>';

function rawRequest(port, method, target, headers = {}, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Starts the server and waits for its log line saying it serves; resolves with the
// child, the token file named in the banner and everything it wrote on standard error.
function startServer(program, vault, address) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['mcp', '--vault', vault, '--http', address], { stdio: ['ignore', 'pipe', 'pipe'] });
    const log = { stderr: '', stdout: '' };
    let tokenFile;
    const timer = setTimeout(() => reject(new Error(`server did not start: ${log.stderr}`)), 30000);
    child.stdout.on('data', (d) => { log.stdout += d; });
    child.stderr.on('data', (d) => {
      log.stderr += d;
      const banner = /vantorel mcp: token file: (.*) \(アプリの 設定 > MCP でも確認できます\)\n/.exec(log.stderr);
      if (banner) tokenFile = banner[1];
      if (tokenFile && log.stderr.includes('serving over streamable http at /mcp')) {
        clearTimeout(timer);
        resolve({ child, tokenFile, log });
      }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited ${code}: ${log.stderr}`)); });
  });
}

function runToExit(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stderr }));
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const { Client, StreamableHTTPClientTransport } = await loadSdk();

  const bad = await runToExit(args.program, ['mcp', '--vault', args.vault, '--http', '8787']);
  check(bad.code === 1, `exit ${bad.code} for --http 8787`);
  check(bad.stderr.includes("vantorel mcp: invalid --http address '8787': invalid socket address syntax " +
    '(例: 127.0.0.1:8787 / 0.0.0.0:8787)\n'), `bad address message: ${bad.stderr}`);

  const port = await freePort();
  const { child, tokenFile, log } = await startServer(args.program, args.vault, `127.0.0.1:${port}`);
  try {
    check(log.stderr.includes(`vantorel mcp: streamable http listening on http://127.0.0.1:${port}/mcp\n` +
      "vantorel mcp: requests must send 'Authorization: Bearer <token>'\n"), 'banner');
    const token = readFileSync(tokenFile, 'utf8').trim();
    check(/^[0-9a-f]{64}$/.test(token), 'a 64-digit hexadecimal token');

    const none = await rawRequest(port, 'GET', '/');
    check(none.status === 401 && none.body === UNAUTHORIZED && Buffer.byteLength(none.body) === 48,
      `401 without Authorization: ${none.status} ${none.body}`);
    check(none.headers['content-type'] === undefined, 'no content type on 401');
    const lower = await rawRequest(port, 'GET', '/', { Authorization: `bearer ${token}` });
    check(lower.status === 401, 'lower-case scheme refused');
    const root = await rawRequest(port, 'GET', '/', { Authorization: `Bearer ${token}` });
    check(root.status === 404 && root.body === '', 'the right token outside /mcp gets 404');
    const foreign = await rawRequest(port, 'POST', '/mcp',
      { Authorization: `Bearer ${token}`, Origin: 'http://attacker.example', 'Content-Type': 'application/json' }, '{}');
    check(foreign.status === 403, 'foreign Origin refused');

    // Settles once the server has answered the client's own GET for the session's event
    // stream with 200: from then on the stream is the client's.
    let eventStreamOpened;
    const eventStreamOpen = new Promise((resolve) => { eventStreamOpened = resolve; });
    const observingFetch = async (url, init) => {
      const response = await fetch(url, init);
      if ((init?.method ?? 'GET') === 'GET' && response.status === 200) eventStreamOpened();
      return response;
    };
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
      fetch: observingFetch,
    });
    const client = new Client({ name: 'vantorel-e2e', version: '1.0.0' });
    const transportErrors = [];
    client.onerror = (error) => transportErrors.push(error);
    await client.connect(transport);
    check(transport.protocolVersion === '2024-11-05', `negotiated ${transport.protocolVersion}`);
    check(/^[0-9a-f]{32}$/.test(transport.sessionId ?? ''), 'a session id');
    await exerciseServer(client, args);

    // A second client gets its own session on the same server.
    const second = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
    });
    const other = new Client({ name: 'vantorel-e2e-2', version: '1.0.0' });
    await other.connect(second);
    check(second.sessionId !== transport.sessionId, 'separate sessions');
    await other.ping();

    // The client opens the session's event stream after initialization: wait until it
    // holds it (generously bounded) before asking for a second one.
    let streamTimer;
    const streamDeadline = new Promise((resolve, reject) => {
      streamTimer = setTimeout(() => reject(new Error('the client never opened the event stream')), 30000);
    });
    await Promise.race([eventStreamOpen, streamDeadline]);
    clearTimeout(streamTimer);
    check(transportErrors.length === 0, `transport errors: ${transportErrors.join('; ')}`);
    const secondStream = await rawRequest(port, 'GET', '/mcp', {
      Authorization: `Bearer ${token}`, Accept: 'text/event-stream', 'Mcp-Session-Id': transport.sessionId,
    });
    check(secondStream.status === 409, `the client holds the session's event stream (${secondStream.status})`);
    const ended = transport.sessionId;
    await transport.terminateSession();
    const gone = await rawRequest(port, 'POST', '/mcp', {
      Authorization: `Bearer ${token}`, 'Content-Type': 'application/json',
      Accept: 'application/json, text/event-stream', 'Mcp-Session-Id': ended,
    }, JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }));
    check(gone.status === 404, `ended session answered ${gone.status}`);
    await client.close();
    await other.ping();
    await other.close();

    check(!log.stderr.includes(token) && !log.stdout.includes(token), 'the token never appears in the output');
    console.log('http: all checks passed');
  } finally {
    child.kill('SIGTERM');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
