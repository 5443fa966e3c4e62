// Keeps only the newest of overlapping loads: an answer that a later load overtook is dropped.

/**
 * Returns a function that wraps a load; its answer reaches `apply` only if no newer load started since.
 * `fetch` is told how to ask that itself, for a part of the answer it shows early.
 */
export function latestAnswer() {
  let current = 0;
  return async function load<T>(fetch: (isCurrent: () => boolean) => Promise<T>, apply: (value: T) => void): Promise<void> {
    const request = ++current;
    const isCurrent = () => request === current;
    const value = await fetch(isCurrent);
    if (isCurrent()) apply(value);
  };
}

/** A list command's data, or the empty list on an error result or a thrown failure. */
export async function listOrEmpty<T>(call: () => Promise<{ status: "ok"; data: T[] } | { status: "error" }>): Promise<T[]> {
  try {
    const result = await call();
    return result.status === "ok" ? result.data : [];
  } catch {
    return [];
  }
}
