// Asks the window to draw its frame light, dark, or as the system does (null).
import { invoke } from "@vantorel/ipc";

const WINDOW_LABEL = "main";

export function requestWindowTheme(value: "light" | "dark" | null): Promise<unknown> {
  return invoke("plugin:window|set_theme", { label: WINDOW_LABEL, value });
}
