// Ctrl+R (Command+R on Apple platforms) rescans the vault; a rescan still running makes the key do nothing.

/** Command or Control with "r" in either case; Shift and Alt do not matter. */
export function isRescanKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): boolean {
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r";
}

/** Wraps the rescan so only one runs at a time; the guard clears when it ends, failed or not. */
export function guardedRescan(rescan: () => Promise<unknown>): () => Promise<boolean> {
  let running = false;
  return async () => {
    if (running) return false;
    running = true;
    try {
      await rescan();
    } catch {
      // The following refresh shows the actual state.
    } finally {
      running = false;
    }
    return true;
  };
}
