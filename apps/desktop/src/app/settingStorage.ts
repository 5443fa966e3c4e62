// Reads and writes the page's own settings in local storage; an unreadable store counts as empty.

export function readSetting(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch (error) {
    // A full or blocked store only loses the remembered choice; the page goes on.
    console.warn("[storage] could not keep", key, error);
  }
}
