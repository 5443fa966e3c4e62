// Test helper: imports a module anew, so a store built at load time reads the storage the test prepared.
import { vi } from "vitest";

export async function freshImport<T>(load: () => Promise<T>): Promise<T> {
  vi.resetModules();
  // The reloaded Solid would otherwise warn about a second copy of itself.
  delete (globalThis as { Solid$$?: boolean }).Solid$$;
  return load();
}
