// The theme store: light, dark or following the system, applied to <html> and the window.
import { createSignal } from "solid-js";
import { readSetting, writeSetting } from "./settingStorage";
import { requestWindowTheme } from "./windowTheme";

export type ThemeMode = "light" | "dark" | "auto";

const THEME_KEY = "vantorel.theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

/** A stored mode; anything else counts as "auto". */
export function parseThemeMode(value: string | null | undefined): ThemeMode {
  return value === "light" || value === "dark" || value === "auto" ? value : "auto";
}

function darkQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia(DARK_QUERY)
    : null;
}

const [mode, setMode] = createSignal<ThemeMode>(parseThemeMode(readSetting(THEME_KEY)));
const [systemDark, setSystemDark] = createSignal(darkQuery()?.matches ?? false);

/** The chosen mode (reactive). */
export const themeMode = mode;

/** Whether the page is dark now (reactive): for "auto" the system's appearance decides. */
export function isDark(): boolean {
  const current = mode();
  return current === "dark" || (current === "auto" && systemDark());
}

// The window's frame follows too; a refusal only costs that, so it is a warning.
function askWindow(current: ThemeMode): void {
  try {
    requestWindowTheme(current === "auto" ? null : current).catch((error: unknown) => {
      console.warn("[theme]", error);
    });
  } catch (error) {
    console.warn("[theme]", error);
  }
}

function applyThemeMode(current: ThemeMode): void {
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  if (current !== "auto") root.classList.add(current);
  askWindow(current);
}

/** Stores and applies a mode. The class goes on first: what reacts to the mode reads the new theme's colours. */
export function setThemeMode(next: ThemeMode): void {
  applyThemeMode(next);
  writeSetting(THEME_KEY, next);
  setMode(next);
}

const CYCLE: Record<ThemeMode, ThemeMode> = { auto: "light", light: "dark", dark: "auto" };

/** The header button's step: auto → light → dark → auto. */
export function cycleThemeMode(): void {
  setThemeMode(CYCLE[mode()]);
}

/** Applies the mode and follows the system's appearance until the returned disposer runs. */
export function applyThemeAtMount(): () => void {
  applyThemeMode(mode());
  const query = darkQuery();
  if (!query) return () => {};
  setSystemDark(query.matches);
  const follow = (event: MediaQueryListEvent) => setSystemDark(event.matches);
  query.addEventListener("change", follow);
  return () => query.removeEventListener("change", follow);
}
