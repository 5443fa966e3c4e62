// Moving tabs by drag: the tab's own drag type and the before/after choice over another tab.

export const TAB_DRAG_TYPE = "application/x-vantorel-tab";

export function carriesTabDrag(data: DataTransfer | null): boolean {
  return !!data && Array.from(data.types).includes(TAB_DRAG_TYPE);
}

/** Right of the target's middle puts the dragged tab after it. */
export function dropsAfter(pointerX: number, target: { readonly left: number; readonly width: number }): boolean {
  return pointerX > target.left + target.width / 2;
}
