// The page's one context menu: its position and entries, filled by whichever view was right-clicked.
import { createSignal } from "solid-js";

export type MenuEntry =
  | { readonly kind: "separator" }
  | {
      readonly kind: "item";
      readonly label: string;
      readonly onSelect: () => unknown;
      readonly danger?: boolean;
      readonly disabled?: boolean;
    };

export interface MenuPoint {
  readonly x: number;
  readonly y: number;
}

/** How far the menu stays inside the window's edges. */
export const MENU_EDGE_MARGIN = 8;

const [position, setPosition] = createSignal<MenuPoint | null>(null);
const [entries, setEntries] = createSignal<readonly MenuEntry[]>([]);

/** Where the menu was opened, or null while it is closed (reactive). */
export const contextMenuPosition = position;
/** The entries of the open menu (reactive). */
export const contextMenuEntries = entries;

/** Opens the menu at the pointer in place of the web view's own. */
export function openContextMenu(event: MouseEvent, items: readonly MenuEntry[]): void {
  event.preventDefault();
  event.stopPropagation();
  showContextMenu({ x: event.clientX, y: event.clientY }, items);
}

/** Opens the menu at a point, e.g. a second menu where the first one was. */
export function showContextMenu(at: MenuPoint, items: readonly MenuEntry[]): void {
  setEntries(items);
  // A fresh object, so a menu opened again at the same spot is placed anew too.
  setPosition({ x: at.x, y: at.y });
}

export function closeContextMenu(): void {
  setPosition(null);
}

/** Keeps a panel of the given size inside the window, the margin away from every edge. */
export function placeMenu(
  pointer: MenuPoint,
  panel: { readonly width: number; readonly height: number },
  viewport: { readonly width: number; readonly height: number },
  margin = MENU_EDGE_MARGIN,
): MenuPoint {
  return {
    x: Math.max(margin, Math.min(pointer.x, viewport.width - panel.width - margin)),
    y: Math.max(margin, Math.min(pointer.y, viewport.height - panel.height - margin)),
  };
}
