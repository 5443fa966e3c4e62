// The shell plug-in commands the page calls, typed; each needs the window's grant.
import { invoke } from "./bridge";
import type { Channel } from "./channel";
import { MAIN_WINDOW_LABEL } from "./window";

export type DialogFilter = { name: string; extensions: string[] };
export type OpenDialogOptions = { directory?: boolean; multiple?: boolean; defaultPath?: string; title?: string };
export type SaveDialogOptions = { defaultPath?: string; filters?: DialogFilter[] };

/** The chosen folder's path, or null for anything else (cancelled included). */
export async function openDialog(options: OpenDialogOptions): Promise<string | null> {
  const chosen = await invoke<unknown>("plugin:dialog|open", { options });
  return typeof chosen === "string" ? chosen : null;
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  const chosen = await invoke<unknown>("plugin:dialog|save", { options });
  return typeof chosen === "string" ? chosen : null;
}

export function openUrl(url: string): Promise<void> {
  return invoke("plugin:opener|open_url", { url });
}

export function revealItemInDir(path: string): Promise<void> {
  return invoke("plugin:opener|reveal_item_in_dir", { paths: [path] });
}

export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function setWindowTheme(value: "light" | "dark" | null): Promise<void> {
  return invoke("plugin:window|set_theme", { label: MAIN_WINDOW_LABEL, value });
}

export type UpdateInfo = {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
};
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

/** The newer version's description, or null when there is none. */
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check");
}

/** Resolves with the resource id of the downloaded bytes. */
export function downloadUpdate(rid: number, onEvent: Channel<DownloadEvent>): Promise<number> {
  return invoke<number>("plugin:updater|download", { onEvent: onEvent.id, rid });
}

export function installUpdate(updateRid: number, bytesRid: number): Promise<void> {
  return invoke("plugin:updater|install", { updateRid, bytesRid });
}

export function restartApp(): Promise<void> {
  return invoke("plugin:process|restart");
}
