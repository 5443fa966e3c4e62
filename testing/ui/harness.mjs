// Driving the desktop program's real window in tests: a private X display, the program
// started with a private home, and WebKitWebDriver attached to it. Every process is
// started in its own process group and killed with it on teardown.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, chmodSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const SESSION_TIMEOUT_MS = 40000;
const COMMAND_TIMEOUT_MS = 15000;

// A missing tool fails the run under CI=true and skips the test elsewhere.
export function requireTools(t, names = ["Xvfb", "WebKitWebDriver"]) {
  const missing = names.filter((name) => spawnSync("sh", ["-c", `command -v ${name}`]).status !== 0);
  if (missing.length === 0) return true;
  const message = `missing tools: ${missing.join(", ")} (scripts/setup installs them)`;
  if (process.env.CI === "true") throw new Error(message);
  t.skip(message);
  return false;
}

export function tempHome() {
  const root = mkdtempSync(join(tmpdir(), "vantorel-ui-"));
  const env = {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_RUNTIME_DIR: join(root, "runtime"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

// A started process with its output collected; `kill` ends its whole group.
class Child {
  constructor(command, args, options) {
    this.process = spawn(command, args, { ...options, detached: true });
    this.stdout = "";
    this.stderr = "";
    this.process.stdout?.on("data", (chunk) => (this.stdout += chunk));
    this.process.stderr?.on("data", (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => this.process.on("exit", (code, signal) => resolve({ code, signal })));
    this.exitCode = undefined;
    this.exited.then((status) => (this.exitCode = status));
  }
  get pid() {
    return this.process.pid;
  }
  // Asks the process itself to end first (so it can save its state), then its group.
  async kill() {
    if (this.exitCode !== undefined) return;
    try {
      process.kill(this.pid, "SIGTERM");
    } catch {}
    await Promise.race([this.exited, sleep(3000)]);
    // Helpers of the process (a web view's storage process) finish their own work
    // once it is gone; give them a moment before the group is ended.
    const deadline = Date.now() + 2000;
    while (this.exitCode !== undefined && Date.now() < deadline && groupAlive(this.pid)) await sleep(50);
    try {
      process.kill(-this.pid, "SIGTERM");
    } catch {}
    const done = await Promise.race([this.exited.then(() => true), sleep(2000).then(() => false)]);
    if (!done) {
      try {
        process.kill(-this.pid, "SIGKILL");
      } catch {}
      await this.exited;
    }
  }
  async waitForOutput(pattern, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (pattern.test(this.stdout)) return true;
      if (this.exitCode !== undefined) break;
      await sleep(50);
    }
    return pattern.test(this.stdout);
  }
}

// A private X server; its display number comes back through -displayfd.
export async function startDisplay() {
  const child = new Child("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10000);
    child.process.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    child.exited.then(() => reject(new Error(`Xvfb exited: ${child.stderr}`)));
  });
  return { display, child };
}

export async function request(base, method, path, body, timeoutMs = COMMAND_TIMEOUT_MS) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await response.json();
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${response.status} ${JSON.stringify(json.value)}`);
    error.value = json.value;
    throw error;
  }
  return json.value;
}

// A WebDriver session on a running program, with the calls tests use.
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }
  // Runs an async function body in the page; `arguments` are passed through.
  execute(script, args = []) {
    return this.call("POST", "/execute/sync", { script, args });
  }
  // Invokes a command through the page's IPC client; resolves with {ok, value|error}.
  invoke(cmd, args = {}) {
    return this.execute(
      `return window.vantorel.invoke(arguments[0], arguments[1]).then((value) => ({ ok: true, value }),
         (error) => ({ ok: false, error: error instanceof Error ? String(error.message) : error }));`,
      [cmd, args],
    );
  }
  url(to) {
    return to === undefined ? this.call("GET", "/url") : this.call("POST", "/url", { url: to });
  }
  rect(to) {
    return to === undefined ? this.call("GET", "/window/rect") : this.call("POST", "/window/rect", to);
  }
  // Waits until the page's script says it has started.
  async waitReady(timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const state = await this.execute(
        "const root = document.getElementById('root'); return root ? { ready: root.dataset.ready, error: root.dataset.error } : {};",
      );
      if (state.error) throw new Error(`page failed: ${state.error}`);
      if (state.ready === "true") return;
      await sleep(50);
    }
    throw new Error("page did not become ready");
  }
}

// A driver attached to a program that listens on `inspectorPort`, and its session.
// `alive` says whether the program still runs (a session cannot start otherwise).
// WebKitWebDriver on a free port, once it answers; `args` go to it.
async function startDriver({ args = [], display, env = {} }) {
  const driverPort = await freePort();
  const driver = new Child("WebKitWebDriver", [`--port=${driverPort}`, ...args], {
    env: { ...process.env, ...env, DISPLAY: display },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const base = `http://127.0.0.1:${driverPort}`;
  try {
    await waitFor(async () => {
      await request(base, "GET", "/status", undefined, 1000);
      return true;
    }, 10000, "driver did not answer");
  } catch (error) {
    await driver.kill();
    throw error;
  }
  return { driver, base };
}

export async function attach({ inspectorPort, display, alive = () => true }) {
  const { driver, base } = await startDriver({ args: [`--target=127.0.0.1:${inspectorPort}`], display });
  try {
    // The program opens its inspector port once its window exists: retry until then. A
    // request is never cut short: on a loaded machine the driver may still be creating
    // the session, and a second request would then find the program's one automation
    // session taken.
    const sessionDeadline = Date.now() + SESSION_TIMEOUT_MS;
    const created = await waitFor(async () => {
      if (!alive()) throw Object.assign(new Error("program exited"), { fatal: true });
      try {
        return await request(base, "POST", "/session", { capabilities: { alwaysMatch: {} } },
          Math.max(1000, sessionDeadline - Date.now()));
      } catch (error) {
        return null;
      }
    }, SESSION_TIMEOUT_MS, "no WebDriver session");
    const session = new Session(base, created.sessionId);
    await session.url();  // waits for the initial load
    return { driver, session };
  } catch (error) {
    await driver.kill();
    throw error;
  }
}

// The program under test, started by the harness with automation on, and a driver
// attached to it. `binary` defaults to $VANTOREL_BINARY; `cwd` is the folder it starts in
// (the program looks for resources such as the embedding model below it). The inspector port is picked
// free but only bound later by the program, so a parallel test can take it first: the
// program then says so at once, and it is started again on another port.
const INSPECTOR_PORT_TAKEN = "Failed to start remote inspector server";
const LAUNCH_ATTEMPTS = 3;

export async function launch({ binary = process.env.VANTOREL_BINARY, home, display, args = [], env = {}, cwd } = {}) {
  for (let attempt = 1; ; attempt++) {
    const inspectorPort = await freePort();
    const app = new Child(binary, ["--automation", ...args], {
      cwd,
      env: { ...process.env, ...home.env, ...env, DISPLAY: display, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const portTaken = () => app.stderr.includes(INSPECTOR_PORT_TAKEN);
    try {
      const run = await attach({ inspectorPort, display, alive: () => app.exitCode === undefined && !portTaken() });
      return {
        ...run,
        app,
        inspectorPort,
        close: async () => {
          await run.driver.kill();
          await app.kill();
        },
      };
    } catch (error) {
      await app.kill();
      if (portTaken() && attempt < LAUNCH_ATTEMPTS) continue;
      throw new Error(`${error.message}\nprogram output: ${app.stdout}${app.stderr}`);
    }
  }
}

// WebKit's own small browser under the driver, for pages opened outside the program (an
// exported file, say): the same engine as the window, without the program's page or policy.
export const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

export async function browse({ display, env = {} }) {
  const { driver, base } = await startDriver({ display, env });
  try {
    const capabilities = { alwaysMatch: { "webkitgtk:browserOptions": { binary: MINI_BROWSER, args: ["--automation"] } } };
    const created = await request(base, "POST", "/session", { capabilities }, SESSION_TIMEOUT_MS);
    return { session: new Session(base, created.sessionId), close: () => driver.kill() };
  } catch (error) {
    await driver.kill();
    throw new Error(`${error.message}\ndriver output: ${driver.stdout}${driver.stderr}`);
  }
}

export async function waitFor(probe, timeoutMs, message) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
      if (error && error.fatal) throw error;
    }
    await sleep(100);
  }
  throw new Error(`${message}${lastError ? `: ${lastError.message}` : ""}`);
}

export { Child, sleep, groupAlive };
