// The page's IPC client: commands, events, channels, asset URLs, the window and the plug-in calls.
export { invoke } from "./bridge";
export { Channel } from "./channel";
export * as events from "./events";
export { listen, once, emit } from "./events";
export type { Event, EventCallback, UnlistenFn } from "./events";
export { WebviewWindow, getCurrentWindow, installDragRegion, MAIN_WINDOW_LABEL, DRAG_REGION_ATTRIBUTE } from "./window";
export * from "./plugins";

/** The URL under which the shell serves a local file (only inside the open vault). */
export function convertFileSrc(path: string): string {
  return "asset://localhost/" + encodeURIComponent(path);
}
