// Subscriptions to the back end's named events, and events sent from the page.
import { invoke, registerCallback, unregisterCallback } from "./bridge";

export type Event<T> = { event: string; id: number; payload: T };
export type EventCallback<T> = (event: Event<T>) => void;
export type UnlistenFn = () => Promise<void>;

/**
 * Resolves, once the back end has registered the subscription, to the function that ends
 * it. A subscription that fails to register rejects, and its callback is dropped.
 */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const callbackId = registerCallback((message) => handler(message as Event<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: callbackId });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  let ended = false;
  return async () => {
    if (ended) return;
    ended = true;
    unregisterCallback(callbackId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

/** Like `listen`, ended after the first event. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | null = null;
  let fired = false;
  unlisten = await listen<T>(event, (message) => {
    if (fired) return;
    fired = true;
    void unlisten?.().catch(() => {});
    handler(message);
  });
  return unlisten;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}
