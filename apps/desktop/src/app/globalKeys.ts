// The window's own shortcuts while a vault is shown: Mod+N opens the new-note dialog, Mod+K the search palette.
import { inVault } from "./route";
import { openNewNoteDialog, setPaletteOpen } from "./dialogs";

export type GlobalKeyAction = "new-note" | "palette" | null;

/** Command or Control without Shift and Alt; other keys are the views' own. */
export function globalKeyAction(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): GlobalKeyAction {
  if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "n") return "new-note";
  if (key === "k") return "palette";
  return null;
}

export function onGlobalKeyDown(event: KeyboardEvent): void {
  if (!inVault()) return;
  const action = globalKeyAction(event);
  if (!action) return;
  event.preventDefault();
  if (action === "new-note") openNewNoteDialog(null);
  else setPaletteOpen(true);
}
