// The editor view's text and its saving: a 500 ms autosave, never two writes at once, flushes that wait.

/**
 * A note body, or a function giving it: the editor hands its text over that way so that a key press
 * does not copy a long note into one string; the string is built once, when something reads it.
 */
export type BodySource = string | (() => string);

export type WriteOutcome = { ok: true } | { ok: false; message: string };

export interface SaveQueueOptions {
  /** Writes the body; failures come back as values. */
  write(body: string): Promise<WriteOutcome>;
  /** After every successful write. */
  onSaved(): void;
  /** The save-error text: null when a save starts, the message when it fails. */
  onError(message: string | null): void;
  /** Told whenever the text changes (not when only the dirty flag does). */
  onText?(): void;
  /** Text of a failure that came without a message. */
  fallbackError: string;
  delayMs?: number;
}

export interface SaveQueue {
  text(): string;
  dirty(): boolean;
  saving(): boolean;
  /** An edit from the editor (`changed` as it reports) or the read view (always a change). */
  edit(text: BodySource, changed: boolean): void;
  /** Text read from disk; ignored while local changes are unsaved or a write runs. Returns whether it was taken. */
  adopt(body: string): boolean;
  /** Writes now (also without changes); waits for a running write first. Resolves true when the last write worked. */
  save(): Promise<boolean>;
  /** Writes pending changes now and waits; true when nothing is left unsaved. */
  flush(): Promise<boolean>;
  /** The message of the last failed write, or null. */
  lastError(): string | null;
  /** Cancels the autosave timer. */
  dispose(): void;
}

export function createSaveQueue(options: SaveQueueOptions): SaveQueue {
  const delay = options.delayMs ?? 500;
  let source: BodySource = "";
  let dirty = false;
  let inFlight: Promise<boolean> | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastError: string | null = null;

  const report = () => options.onText?.();
  const text = (): string => {
    if (typeof source !== "string") source = source();
    return source;
  };
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  async function writeOnce(): Promise<boolean> {
    lastError = null;
    options.onError(null);
    const body = text();
    let outcome: WriteOutcome;
    try {
      outcome = await options.write(body);
    } catch (error) {
      outcome = { ok: false, message: error instanceof Error ? error.message : String(error ?? "") };
    }
    if (!outcome.ok) {
      // The text stays dirty: the next edit, save or flush writes it.
      lastError = outcome.message || options.fallbackError;
      options.onError(lastError);
      return false;
    }
    // An edit during the write replaced the source (an editor text unread as yet counts as different).
    if (source === body) dirty = false;
    options.onSaved();
    return true;
  }

  function save(): Promise<boolean> {
    if (inFlight) return inFlight.then(() => (dirty ? save() : lastError === null));
    const run = writeOnce().then((ok) => {
      inFlight = null;
      // Keys pressed during the write: one more write right away.
      return ok && dirty ? save() : ok;
    });
    inFlight = run;
    return run;
  }

  return {
    text,
    dirty: () => dirty,
    saving: () => inFlight !== null,
    edit(next, changed) {
      source = next;
      dirty = changed;
      report();
      if (!changed) return;
      cancelTimer();
      timer = setTimeout(() => {
        timer = null;
        if (dirty) void save();
      }, delay);
    },
    adopt(body) {
      if (dirty || inFlight) return false;
      source = body;
      report();
      return true;
    },
    save,
    flush() {
      cancelTimer();
      if (dirty || inFlight) return save();
      return Promise.resolve(true);
    },
    lastError: () => lastError,
    dispose: cancelTimer,
  };
}
