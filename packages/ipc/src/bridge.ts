// Posting commands to the desktop program and routing its event and channel messages to page callbacks.

/** What the back end answers: the value, or a refusal carrying the value as sent. */
type Envelope = { ok: true; data: unknown } | { ok: false; error: unknown };

type MessageHandler = { postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: MessageHandler } };
    __vantorelReceive?: (callbackId: number, message: unknown) => void;
  }
}

// Callback ids are unsigned integers; the back end refuses anything else.
const callbacks = new Map<number, (message: unknown) => void>();
let lastCallbackId = 0;

function installReceiver(): void {
  if (typeof window === "undefined" || window.__vantorelReceive) return;
  window.__vantorelReceive = (callbackId, message) => {
    const callback = callbacks.get(callbackId);
    if (callback) callback(typeof message === "string" ? parseMessage(message) : message);
  };
}
installReceiver();

// Events arrive as objects today; a text form is read the same way.
function parseMessage(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function registerCallback(callback: (message: unknown) => void): number {
  installReceiver();
  lastCallbackId += 1;
  callbacks.set(lastCallbackId, callback);
  return lastCallbackId;
}

export function unregisterCallback(callbackId: number): void {
  callbacks.delete(callbackId);
}

function readEnvelope(reply: unknown): Envelope {
  const value = typeof reply === "string" ? JSON.parse(reply) : reply;
  if (value && typeof value === "object" && typeof (value as { ok?: unknown }).ok === "boolean") return value as Envelope;
  throw new Error("malformed reply from the back end");
}

/**
 * Calls a command by name with one argument object. Resolves with its value; a refusal
 * rejects with the value as sent (an error record for application commands, a text for
 * plug-in and bridge refusals), a failure of the bridge itself with an `Error`.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.ipc;
  if (!handler) throw new Error("the IPC bridge is not available");
  let reply: unknown;
  try {
    reply = await handler.postMessage({ cmd, args });
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
  const envelope = readEnvelope(reply);
  if (envelope.ok) return envelope.data as T;
  throw envelope.error;
}
