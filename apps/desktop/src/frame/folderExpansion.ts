// Which sidebar folders are expanded: one map for the life of the page, so a rebuilt sidebar keeps it.
import { createSignal } from "solid-js";

const [expansion, setExpansion] = createSignal<ReadonlyMap<string, boolean>>(new Map());

/** Top-level folders start expanded, deeper ones collapsed. */
export function isFolderExpanded(path: string, depth: number): boolean {
  return expansion().get(path) ?? depth === 0;
}

export function toggleFolderExpanded(path: string, depth: number): void {
  const next = !isFolderExpanded(path, depth);
  setExpansion((map) => new Map(map).set(path, next));
}
