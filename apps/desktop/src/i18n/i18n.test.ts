// The locale store: tag rule, start-up choice, the translation accessor and the English dictionary.
import { afterEach, describe, expect, it, vi } from "vitest";
import { freshImport } from "../testing/freshImport";
import { en } from "./en";
import { fill } from "./fill";

type I18n = typeof import("./index");

async function freshLocale(stored: string | null, browserLanguage: string): Promise<I18n> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("vantorel.locale", stored);
  vi.spyOn(navigator, "language", "get").mockReturnValue(browserLanguage);
  document.documentElement.lang = "";
  return freshImport(() => import("./index"));
}

afterEach(() => vi.restoreAllMocks());

describe("language-tag rule", () => {
  it.each([
    ["ja-JP", "ja"],
    ["JA", "ja"],
    ["zh-Hant-TW", "zh"],
    ["zh-CN", "zh"],
    ["ko-KR", "ko"],
    ["de-DE", "de"],
    ["es-419", "es"],
    ["pt-BR", "en"],
    ["fr-FR", "en"],
    ["en-US", "en"],
    ["", "en"],
  ])("%j → %s", async (tag, expected) => {
    const { languageFromTag } = await import("./index");
    expect(languageFromTag(tag)).toBe(expected);
  });
});

describe("choice of language", () => {
  it.each([
    // stored, browser language, os_locale answer, first render, after mount
    ["nothing stored, ja browser, de system: Japanese first, then German", null, "ja-JP", "de-DE", "ja", "de"],
    ["nothing stored, fr browser, no system answer", null, "fr-FR", null, "en", "en"],
    ["nothing stored, blank system answer", null, "ja-JP", "  ", "ja", "en"],
    ["a stored fr counts as absent", "fr", "en-US", "zh-Hant-TW", "en", "zh"],
    ["a stored choice wins over the system", "ko", "en-US", "de-DE", "ko", "ko"],
  ])("%s", async (_, stored, browser, system, first, settled) => {
    const i18n = await freshLocale(stored, browser);
    const osLocale = vi.fn(async () => system);
    expect(i18n.locale()).toBe(first);
    await i18n.settleLocaleAtMount(osLocale);
    expect(i18n.locale()).toBe(settled);
    expect(document.documentElement.lang).toBe(settled);
    expect(localStorage.getItem("vantorel.locale")).toBe(stored);
    expect(osLocale).toHaveBeenCalledTimes(stored === "ko" ? 0 : 1);
  });

  it("a failed os_locale call counts as English", async () => {
    const i18n = await freshLocale(null, "es-ES");
    expect(i18n.locale()).toBe("es");
    await i18n.settleLocaleAtMount(() => Promise.reject(new Error("no bridge")));
    expect(i18n.locale()).toBe("en");
  });

  it("an unreadable store counts as no choice", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    vi.spyOn(navigator, "language", "get").mockReturnValue("de-AT");
    const i18n = await freshImport(() => import("./index"));
    expect(i18n.locale()).toBe("de");
  });

  it("the user's choice is stored, marks the document and is kept over the system", async () => {
    const i18n = await freshLocale(null, "en-US");
    let release!: (answer: string) => void;
    const settling = i18n.settleLocaleAtMount(() => new Promise((resolve) => (release = resolve)));
    i18n.setLocale("ja");
    expect(localStorage.getItem("vantorel.locale")).toBe("ja");
    expect(document.documentElement.lang).toBe("ja");
    release("de-DE");
    await settling;
    expect(i18n.locale()).toBe("ja");
  });
});

describe("translation accessor", () => {
  it("gives the current language's text and follows a change inside a reactive scope", async () => {
    const i18n = await freshLocale(null, "en-US");
    // The Solid instance the freshly loaded store uses.
    const { createRoot, createEffect } = await import("solid-js");
    const seen: string[] = [];
    const dispose = createRoot((dispose) => {
      createEffect(() => seen.push(i18n.t.settings.title()));
      return dispose;
    });
    i18n.setLocale("de");
    dispose();
    expect(seen).toEqual(["Settings", "Einstellungen"]);
  });

  it("leaves {{…}} unresolved without values and fills them literally with values", async () => {
    const { t } = await freshLocale(null, "en-US");
    expect(t.settings.tplVars()).toBe(en.settings.tplVars);
    expect(t.settings.tplVars({ date: "$& and $1", title: "T" })).toBe(
      "Variables: $& and $1 {{time}} T {{cursor}} — format e.g. {{date:YYYY/MM/DD}}",
    );
  });
});

describe("English dictionary", () => {
  it("holds 205 keys in 17 sections, every one a text", () => {
    const sections = Object.entries(en);
    expect(sections).toHaveLength(17);
    const texts = sections.flatMap(([, keys]) => Object.values(keys));
    expect(texts).toHaveLength(205);
    expect(texts.every((text) => typeof text === "string" && text.length > 0)).toBe(true);
  });

  it("speaks of Linux where the system matters", () => {
    expect(en.settings.mcpHttpAutostartDesc).toBe(
      "Registers the HTTP server as a systemd user service so it starts at login and restarts if it crashes.",
    );
    expect(en.settings.mcpHttpServeHint).toBe(
      "Run this in a terminal to start the HTTP server. The app itself does not need to be running.",
    );
    expect(en.actions.revealInFinder).toBe("Show in file manager");
    expect(en.editor.revealInFinder).toBe("Show in file manager");
    expect(JSON.stringify(Object.values(en).map(Object.values))).not.toMatch(/Finder|macOS|launchd|Terminal/);
  });

  it("spells out the texts built of parts", () => {
    expect(en.editor.invalidNoteName).toBe('A note name can\'t contain: \\ / : * ? " < > |');
    expect(en.settings.mcpHttpClientHint).toBe(
      'Client setup example: claude mcp add --transport http vantorel <URL> --header "Authorization: Bearer <token>"',
    );
    expect(en.onboarding.recentTitle).toBe("Recent");
  });
});

describe("{name} placeholders", () => {
  it.each([
    ["a folder of 3 notes", en.trash.emptyMessage, { count: 3 }, "All 3 note(s) in trash will be permanently deleted. This cannot be undone."],
    ["only the first {count}", "{count} and {count}", { count: 3 }, "3 and {count}"],
    ["a title with $& stays as typed", en.actions.deleteNoteMessage, { label: "$& $1 $$" }, "Move “$& $1 $$” to Trash?"],
    ["a value holding a placeholder is not filled again", en.actions.deleteFolderMessage, { path: "a{count}", count: 2 }, "Move folder “a{count}” and the 2 note(s) inside to Trash?"],
    ["several names, in any order", en.editor.stats, { lines: 3, words: 10, chars: 42 }, "10 words · 42 chars · 3 lines"],
    ["an absent name changes nothing", en.updater.ready, { progress: 5 }, "Update v{version} is ready"],
  ])("%s", (_, text, values, expected) => {
    expect(fill(text, values)).toBe(expected);
  });
});
