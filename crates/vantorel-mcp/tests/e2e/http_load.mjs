// Load on the streamable-HTTP server from clients that never clean up and from
// clients that never authenticate:
//   node http_load.mjs <program> [--rounds N] [--sessions N] [--partial N]
// runs "<program> mcp --vault <temporary vault> --http 127.0.0.1:<free port>" and, in
// each round, initializes many sessions without ending them, then checks that a new
// client is still served; opens many connections that send half a request head
// without a token, then checks that an authenticated request is still answered.
// The server's resident memory must stay flat from round to round. Prints the
// figures and exits 0 when all checks pass.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { freePort, loadSdk } from './mcp_client_checks.mjs';

// Generous on purpose: a liveness bound on a shared machine, not a speed target.
const LIVENESS_MS = 5000;
const REQUEST_TIMEOUT_MS = 15000;

function options(argv) {
  const value = (name, fallback) => {
    const at = argv.indexOf(name);
    return at >= 0 && at + 1 < argv.length ? Number(argv[at + 1]) : fallback;
  };
  const program = argv.find((a, i) => !a.startsWith('--') && (i === 0 || !argv[i - 1].startsWith('--')));
  if (!program) throw new Error('usage: http_load.mjs <program> [--rounds N] [--sessions N] [--partial N]');
  return { program, rounds: value('--rounds', 3), sessions: value('--sessions', 1000), partial: value('--partial', 1000) };
}

function startServer(program, vault, home, port) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['mcp', '--vault', vault, '--http', `127.0.0.1:${port}`], {
      stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share') },
    });
    let stderr = '';
    let tokenFile;
    const timer = setTimeout(() => reject(new Error(`server did not start: ${stderr}`)), 30000);
    child.stderr.on('data', (d) => {
      stderr += d;
      const banner = /vantorel mcp: token file: (.*) \(/.exec(stderr);
      if (banner) tokenFile = banner[1];
      if (tokenFile && stderr.includes('serving over streamable http at /mcp')) {
        clearTimeout(timer);
        stderr = '';  // keep nothing more of a long run's log
        resolve({ child, token: fs.readFileSync(tokenFile, 'utf8').trim() });
      }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited ${code}: ${stderr}`)); });
  });
}

function residentKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]);
}

// One POST to /mcp; resolves with the status, the session header and the time taken
// ("timeout" or "error" as the status when no answer came).
function post(port, token, body, { agent, session } = {}) {
  const started = process.hrtime.bigint();
  const headers = {
    Authorization: `Bearer ${token}`,
    'Content-Type': 'application/json',
    Accept: 'application/json, text/event-stream',
  };
  if (session) headers['Mcp-Session-Id'] = session;
  return new Promise((resolve) => {
    const elapsed = () => Number(process.hrtime.bigint() - started) / 1e6;
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/mcp', headers, agent }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, session: res.headers['mcp-session-id'], ms: elapsed() }));
    });
    req.setTimeout(REQUEST_TIMEOUT_MS, () => {
      req.destroy();
      resolve({ status: 'timeout', ms: elapsed() });
    });
    req.on('error', () => resolve({ status: 'error', ms: elapsed() }));
    req.end(body);
  });
}

const initializeBody = (n) => JSON.stringify({
  jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: `load-${n}`, version: '1' } },
});
const pingBody = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });

function percentile(sorted, p) {
  return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function countBy(results) {
  const counts = {};
  for (const r of results) counts[r.status] = (counts[r.status] ?? 0) + 1;
  return counts;
}

// Sessions initialized by clients that never send DELETE, a few at a time.
async function abandonSessions(port, token, count, latencies) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < count) {
      const n = next++;
      const result = await post(port, token, initializeBody(n), { agent });
      results[n] = result;
      if (result.status === 200) latencies.push(result.ms);
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
  agent.destroy();
  return results;
}

// Connections that send the start of a request head without a token and then stall.
async function openPartialConnections(port, count) {
  const sockets = [];
  let closedByServer = 0;
  await Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write('POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n');
      resolve();
    });
    socket.on('error', () => resolve());
    socket.on('close', () => { closedByServer += socket.destroyedByClient ? 0 : 1; });
    sockets.push(socket);
  })));
  return {
    sockets,
    closedByServer: () => closedByServer,
    close() {
      for (const s of sockets) {
        s.destroyedByClient = true;
        s.destroy();
      }
    },
  };
}

async function newClientIsServed(Client, Transport, port, token) {
  const transport = new Transport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: 'vantorel-load-newcomer', version: '1.0.0' });
  try {
    await client.connect(transport);
    const { tools } = await client.listTools();
    await transport.terminateSession();
    return tools.length;
  } catch (error) {
    return `failed: ${error.message}`;
  } finally {
    await client.close().catch(() => {});
  }
}

async function main() {
  const opts = options(process.argv.slice(2));
  const { Client, StreamableHTTPClientTransport } = await loadSdk();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-http-load-'));
  const vault = path.join(scratch, 'vault');
  const home = path.join(scratch, 'home');
  fs.mkdirSync(vault);
  fs.mkdirSync(home);
  fs.writeFileSync(path.join(vault, 'note.md'), '# Note\n\nSome text.\n');

  const port = await freePort();
  const { child, token } = await startServer(opts.program, vault, home, port);
  const failures = [];
  const check = (condition, message) => { if (!condition) failures.push(message); };
  const latencies = [];
  const afterPartial = [];
  const resident = [residentKiB(child.pid)];
  let served = 0;  // requests that got an HTTP answer
  try {
    for (let round = 1; round <= opts.rounds; round += 1) {
      const results = await abandonSessions(port, token, opts.sessions, latencies);
      const counts = countBy(results);
      served += results.filter((r) => typeof r.status === 'number').length;
      console.log(`round ${round}: ${opts.sessions} sessions without DELETE: ${JSON.stringify(counts)}`);
      check(counts[200] === opts.sessions, `round ${round}: every initialize answered 200 (${JSON.stringify(counts)})`);

      const tools = await newClientIsServed(Client, StreamableHTTPClientTransport, port, token);
      console.log(`round ${round}: a new client afterwards: ${typeof tools === 'number' ? `${tools} tools listed` : tools}`);
      check(tools === 21, `round ${round}: a new client is served (${tools})`);
      if (tools === 21) served += 1;

      // The oldest abandoned session made room for newer ones: it is unknown now,
      // while the newest still answers.
      const oldest = results.find((r) => r.session);
      const newest = results.findLast((r) => r.session);
      if (oldest && newest) {
        const [gone, alive] = await Promise.all([
          post(port, token, pingBody, { session: oldest.session, agent: false }),
          post(port, token, pingBody, { session: newest.session, agent: false }),
        ]);
        served += [gone, alive].filter((r) => typeof r.status === 'number').length;
        check(gone.status === 404, `round ${round}: the oldest abandoned session is closed (${gone.status})`);
        check(alive.status === 200, `round ${round}: the newest session still answers (${alive.status})`);
      }

      const partial = await openPartialConnections(port, opts.partial);
      await new Promise((resolve) => setTimeout(resolve, 300));  // let the server accept them all
      const answer = newest
        ? await post(port, token, pingBody, { session: newest.session, agent: false })
        : await post(port, token, initializeBody('after-partial'), { agent: false });
      afterPartial.push(answer.ms);
      if (typeof answer.status === 'number') served += 1;
      console.log(`round ${round}: ${opts.partial} partial unauthenticated connections open (${partial.closedByServer()} ` +
        `closed by the server); an authenticated request: ${answer.status} in ${answer.ms.toFixed(1)} ms`);
      check(answer.status === 200, `round ${round}: authenticated request answered (${answer.status})`);
      check(answer.ms < LIVENESS_MS, `round ${round}: answered within ${LIVENESS_MS} ms (${answer.ms.toFixed(1)} ms)`);
      partial.close();
      await new Promise((resolve) => setTimeout(resolve, 300));
      resident.push(residentKiB(child.pid));
      console.log(`round ${round}: server resident memory ${(resident.at(-1) / 1024).toFixed(1)} MiB`);
    }

    latencies.sort((a, b) => a - b);
    console.log(`requests answered: ${served}; initialize latency p50 ${percentile(latencies, 50).toFixed(2)} ms, ` +
      `p99 ${percentile(latencies, 99).toFixed(2)} ms; after partial connections: ` +
      `${afterPartial.map((ms) => ms.toFixed(1)).join(', ')} ms`);
    console.log(`resident memory (MiB): start ${(resident[0] / 1024).toFixed(1)}, after each round ` +
      `${resident.slice(1).map((k) => (k / 1024).toFixed(1)).join(', ')}`);
    // Flat: the last round may not grow by more than half the first round's figure
    // (plus slack for the allocator), whatever the round count.
    if (resident.length > 2) {
      const first = resident[1];
      const last = resident.at(-1);
      check(last <= first * 1.5 + 16 * 1024, `resident memory flat over rounds (${first} KiB -> ${last} KiB)`);
    }
  } finally {
    child.kill('SIGKILL');
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  if (failures.length > 0) {
    for (const f of failures) console.error(`check failed: ${f}`);
    process.exit(1);
  }
  console.log('http load: all checks passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
