// Whether a batch of vault changes names the open note's path.
import type { VaultChanges } from "../app/vaultPrefs";

export function changesNamePath(changes: VaultChanges, path: string): boolean {
  return (
    changes.inserted.includes(path) ||
    changes.updated.includes(path) ||
    changes.deleted.includes(path) ||
    changes.renamed.some((pair) => pair.from === path || pair.to === path)
  );
}
