// The theme store: stored-mode rules, classes on <html>, the window request and following the system.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshImport } from "../testing/freshImport";

const requestWindowTheme = vi.fn();
vi.mock("./windowTheme", () => ({ requestWindowTheme }));

type Theme = typeof import("./theme");

/** A dark-scheme query whose answer the test flips. */
function fakeDarkQuery(matches: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    matches,
    addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener),
    flip(next: boolean) {
      query.matches = next;
      for (const listener of [...listeners]) listener({ matches: next });
    },
    listeners,
  };
  return query;
}

async function freshTheme(stored: string | null, systemDark = false): Promise<{ theme: Theme; query: ReturnType<typeof fakeDarkQuery> }> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("vantorel.theme", stored);
  const query = fakeDarkQuery(systemDark);
  vi.spyOn(window, "matchMedia").mockImplementation(() => query as unknown as MediaQueryList);
  return { theme: await freshImport(() => import("./theme")), query };
}

const rootClasses = () => [...document.documentElement.classList].sort().join(" ");

beforeEach(() => {
  requestWindowTheme.mockReset();
  requestWindowTheme.mockResolvedValue(null);
  document.documentElement.className = "";
});

afterEach(() => vi.restoreAllMocks());

describe("stored mode", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["auto", "auto"],
    [null, "auto"],
    ["Dark", "auto"],
    ["grid", "auto"],
    ["", "auto"],
  ])("%j reads as %s", async (stored, expected) => {
    const { theme } = await freshTheme(stored);
    expect(theme.themeMode()).toBe(expected);
  });

  it("an unreadable store counts as auto", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    const theme = await freshImport(() => import("./theme"));
    expect(theme.themeMode()).toBe("auto");
  });
});

describe("applying a mode", () => {
  it("the button cycles auto → light → dark → auto, storing and asking the window each time", async () => {
    const { theme } = await freshTheme(null);
    const seen: [string, string, string | null][] = [];
    for (let step = 0; step < 3; step++) {
      theme.cycleThemeMode();
      seen.push([theme.themeMode(), rootClasses(), localStorage.getItem("vantorel.theme")]);
    }
    expect(seen).toEqual([
      ["light", "light", "light"],
      ["dark", "dark", "dark"],
      ["auto", "", "auto"],
    ]);
    expect(requestWindowTheme.mock.calls).toEqual([["light"], ["dark"], [null]]);
  });

  it("what reacts to the dark flag already sees the new class on <html>", async () => {
    const { theme } = await freshTheme("light");
    const { createRoot, createEffect } = await import("solid-js");
    const seen: [boolean, string][] = [];
    createRoot(() => createEffect(() => seen.push([theme.isDark(), rootClasses()])));
    theme.setThemeMode("dark");
    theme.setThemeMode("light");
    expect(seen.slice(-2)).toEqual([
      [true, "dark"],
      [false, "light"],
    ]);
  });

  it("mount applies the stored mode, replacing a stale class", async () => {
    const { theme } = await freshTheme("dark");
    document.documentElement.classList.add("light");
    theme.applyThemeAtMount();
    expect(rootClasses()).toBe("dark");
    expect(requestWindowTheme).toHaveBeenCalledWith("dark");
  });

  it("a refused or unreachable window request is a [theme] warning and the classes still apply", async () => {
    const { theme } = await freshTheme(null);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const refusal = "Command plugin:window|set_theme not allowed by ACL";
    requestWindowTheme.mockRejectedValueOnce(refusal);
    theme.setThemeMode("dark");
    await Promise.resolve();
    await Promise.resolve();
    expect(rootClasses()).toBe("dark");
    expect(warn).toHaveBeenCalledWith("[theme]", refusal);

    const unreachable = new Error("no window");
    requestWindowTheme.mockImplementationOnce(() => {
      throw unreachable;
    });
    theme.setThemeMode("light");
    expect(rootClasses()).toBe("light");
    expect(warn).toHaveBeenCalledWith("[theme]", unreachable);
  });
});

describe("dark flag", () => {
  it("follows the system only in auto, and stops following once disposed", async () => {
    const { theme, query } = await freshTheme(null, false);
    const dispose = theme.applyThemeAtMount();
    expect(theme.isDark()).toBe(false);
    query.flip(true);
    expect(theme.isDark()).toBe(true);

    theme.setThemeMode("light");
    expect(theme.isDark()).toBe(false);
    theme.setThemeMode("dark");
    query.flip(false);
    expect(theme.isDark()).toBe(true);
    theme.setThemeMode("auto");
    expect(theme.isDark()).toBe(false);

    dispose();
    expect(query.listeners.size).toBe(0);
    query.flip(true);
    expect(theme.isDark()).toBe(false);
  });

  it("reads the system's current answer at mount", async () => {
    const { theme } = await freshTheme("auto", true);
    theme.applyThemeAtMount();
    expect(theme.isDark()).toBe(true);
  });
});
