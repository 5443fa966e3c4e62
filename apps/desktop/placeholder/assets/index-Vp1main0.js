// Placeholder front end: the page's IPC client and a start screen that shows the
// auto-open outcome. The real front end replaces this folder with its build output.

const callbacks = new Map();
let nextCallbackId = 1;

// The back end sends replies, events and channel messages as JSON text, parsed here
// so that records keep their declared key order; a value already parsed passes as is.
function fromWire(message) {
  return typeof message === "string" ? JSON.parse(message) : message;
}

// The back end delivers event and channel messages here, in the order it sent them.
window.__vantorelReceive = (callbackId, message) => {
  const callback = callbacks.get(callbackId);
  if (callback) callback(fromWire(message));
};

function registerCallback(fn) {
  const id = nextCallbackId++;
  callbacks.set(id, fn);
  return id;
}

// Resolves with the command's value; rejects with its error value.
export async function invoke(cmd, args = {}) {
  const reply = fromWire(await window.webkit.messageHandlers.ipc.postMessage({ cmd, args }));
  if (reply && reply.ok === true) return reply.data;
  throw reply ? reply.error : new Error("no reply from the back end");
}

// Resolves, once registered, to the function that unsubscribes.
export async function listen(event, handler) {
  const callbackId = registerCallback(handler);
  const eventId = await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callbackId });
  return async () => {
    callbacks.delete(callbackId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

// Streamed messages of one call (update download progress); pass `channel.id`.
export class Channel {
  constructor() {
    this.onmessage = () => {};
    this.id = registerCallback((message) => this.onmessage(message));
  }
}

export function convertFileSrc(path) {
  return "asset://localhost/" + encodeURIComponent(path);
}

window.vantorel = { invoke, listen, Channel, convertFileSrc };

async function start() {
  const root = document.getElementById("root");
  root.innerHTML = '<h1>Vantorel</h1><p class="vt-status" id="vt-status">starting</p>';
  const status = document.getElementById("vt-status");
  const show = (text) => { status.textContent = text; };
  await listen("vault://opened", () => show("vault opened"));
  await listen("vault://onboarding", () => show("onboarding"));
  // An outcome announced before these listeners existed is not sent again: ask.
  const open = await invoke("vault_status");
  if (open) {
    show("vault opened");
  } else if (!(await invoke("vault_auto_open_pending"))) {
    show("onboarding");
  }
  const { greeting } = await import("./lazy-Vp1chunk.js");
  root.dataset.lazy = greeting();
  root.dataset.ready = "true";
}

start().catch((error) => {
  document.getElementById("root").dataset.error = String(error && error.message ? error.message : JSON.stringify(error));
});
