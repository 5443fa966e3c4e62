// The start-up choice of interface language: stored code, then the browser's language, then the system's, never stored.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const LOCALE_KEY = "vantorel.locale";

// The locale store reads storage and the browser's language when it is created, so
// each case imports a fresh copy of it.
async function freshStore(browserLanguage: string) {
  vi.spyOn(navigator, "language", "get").mockReturnValue(browserLanguage);
  vi.spyOn(console, "warn").mockImplementation(() => {}); // a second copy of Solid is announced
  vi.resetModules();
  return import("./index");
}

describe("language choice", () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute("lang");
  });
  afterEach(() => vi.restoreAllMocks());

  const cases: { name: string; stored: string | null; browser: string; os: string | null | Error; first: string; settled: string }[] = [
    { name: "browser ja-JP, system de-DE", stored: null, browser: "ja-JP", os: "de-DE", first: "ja", settled: "de" },
    { name: "browser fr-FR, system null", stored: null, browser: "fr-FR", os: null, first: "en", settled: "en" },
    { name: "system zh-Hant-TW", stored: null, browser: "en-US", os: "zh-Hant-TW", first: "en", settled: "zh" },
    { name: "system es-419", stored: null, browser: "en-US", os: "es-419", first: "en", settled: "es" },
    { name: "system pt-BR", stored: null, browser: "ko-KR", os: "pt-BR", first: "ko", settled: "en" },
    { name: "stored fr ignored", stored: "fr", browser: "en-US", os: "de_DE", first: "en", settled: "de" },
    { name: "system call fails", stored: null, browser: "ja", os: new Error("no bridge"), first: "ja", settled: "en" },
    { name: "stored ko wins", stored: "ko", browser: "ja-JP", os: "de-DE", first: "ko", settled: "ko" },
  ];

  it.each(cases)("$name", async ({ stored, browser, os, first, settled }) => {
    if (stored !== null) localStorage.setItem(LOCALE_KEY, stored);
    const store = await freshStore(browser);
    expect(store.locale()).toBe(first);
    const osLocale = vi.fn(async () => {
      if (os instanceof Error) throw os;
      return os;
    });
    await store.settleLocaleAtMount(osLocale);
    expect(store.locale()).toBe(settled);
    expect(document.documentElement.lang).toBe(settled);
    expect(localStorage.getItem(LOCALE_KEY)).toBe(stored);
    // The system is asked only when no valid code is stored.
    expect(osLocale).toHaveBeenCalledTimes(stored === "ko" ? 0 : 1);
  });

  it("follows the settled language in the texts", async () => {
    const store = await freshStore("ja-JP");
    expect(store.t.theme.label()).toBe("テーマ");
    await store.settleLocaleAtMount(async () => "de-DE");
    expect(store.t.theme.label()).toBe("Design");
    store.setLocale("es");
    expect(store.t.theme.label()).toBe("Tema");
    expect(localStorage.getItem(LOCALE_KEY)).toBe("es");
  });
});
