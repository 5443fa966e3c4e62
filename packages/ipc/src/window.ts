// The program's one window ("main") and its drag region: pressing on a marked element drags the window.
import { invoke } from "./bridge";
import * as events from "./events";

export const MAIN_WINDOW_LABEL = "main";
/** The attribute that marks an element as the window's drag region. */
export const DRAG_REGION_ATTRIBUTE = "data-vantorel-drag-region";

export class WebviewWindow {
  constructor(readonly label: string) {}

  listen<T>(event: string, handler: events.EventCallback<T>): Promise<events.UnlistenFn> {
    return events.listen(event, handler);
  }
  once<T>(event: string, handler: events.EventCallback<T>): Promise<events.UnlistenFn> {
    return events.once(event, handler);
  }
  emit(event: string, payload?: unknown): Promise<void> {
    return events.emit(event, payload);
  }
  setTheme(value: "light" | "dark" | null): Promise<void> {
    return invoke("plugin:window|set_theme", { label: this.label, value });
  }
  startDragging(): Promise<void> {
    return invoke("plugin:window|start_dragging", { label: this.label });
  }
}

export function getCurrentWindow(): WebviewWindow {
  return new WebviewWindow(MAIN_WINDOW_LABEL);
}

// Only a press on the marked element itself drags (its buttons and fields stay usable);
// a double press is left to the page.
function onPointerDown(event: PointerEvent): void {
  if (event.button !== 0 || event.detail > 1) return;
  const target = event.target;
  if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
  event.preventDefault();
  getCurrentWindow().startDragging().catch((error) => console.warn("[window] start dragging failed", error));
}

let dragRegionInstalled = false;
export function installDragRegion(): void {
  if (dragRegionInstalled || typeof document === "undefined") return;
  dragRegionInstalled = true;
  document.addEventListener("pointerdown", onPointerDown);
}
installDragRegion();
