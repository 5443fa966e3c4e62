// The locale store: the interface language, its translation accessor and the start-up choice of language.
import { createSignal } from "solid-js";
import * as i18n from "@solid-primitives/i18n";
import { en, type Dictionary } from "./en";
import { ja } from "./ja";
import { zh } from "./zh";
import { ko } from "./ko";
import { de } from "./de";
import { es } from "./es";
import { readSetting, writeSetting } from "../app/settingStorage";

export type Locale = "en" | "ja" | "zh" | "ko" | "de" | "es";

/** The interface languages in the order the settings list them, each with its own name. */
export const LANGUAGES: readonly { readonly code: Locale; readonly name: string }[] = [
  { code: "en", name: "English" },
  { code: "ja", name: "日本語" },
  { code: "zh", name: "中文" },
  { code: "ko", name: "한국어" },
  { code: "de", name: "Deutsch" },
  { code: "es", name: "Español" },
];

const LOCALE_KEY = "vantorel.locale";

/** Dictionaries by language code. */
export const DICTIONARIES: Readonly<Record<Locale, Dictionary>> = { en, ja, zh, ko, de, es };

export function isLocale(value: unknown): value is Locale {
  return typeof value === "string" && LANGUAGES.some((language) => language.code === value);
}

/** Maps a browser or system language tag ("ja-JP", "zh-Hant-TW") to an interface language. */
export function languageFromTag(tag: string): Locale {
  const lower = tag.toLowerCase();
  for (const code of ["ja", "zh", "ko", "de", "es"] as const) {
    if (lower.startsWith(code)) return code;
  }
  return "en";
}

/** The language the page starts with: a valid stored code, else the browser's language, else English. */
export function initialLocale(stored: string | null | undefined, browserLanguage: string | null | undefined): Locale {
  if (isLocale(stored)) return stored;
  if (browserLanguage) return languageFromTag(browserLanguage);
  return "en";
}

const browserLanguage = typeof navigator === "undefined" ? undefined : navigator.language;
const [current, setCurrent] = createSignal<Locale>(initialLocale(readSetting(LOCALE_KEY), browserLanguage));

/** The current interface language (reactive). */
export const locale = current;

function markDocumentLanguage(code: Locale): void {
  if (typeof document !== "undefined") document.documentElement.lang = code;
}

/** The user's choice of language: kept, so it wins over the system's from then on. */
export function setLocale(code: Locale): void {
  setCurrent(code);
  writeSetting(LOCALE_KEY, code);
  markDocumentLanguage(code);
}

/**
 * The one look at the system's language when the root mounts. A stored choice wins;
 * otherwise the system's first preferred language decides (English when it cannot be read),
 * without being stored, so a later change of the system language is followed.
 */
export async function settleLocaleAtMount(osLocale: () => Promise<string | null>): Promise<void> {
  markDocumentLanguage(current());
  if (isLocale(readSetting(LOCALE_KEY))) return;
  let answer: string | null = null;
  try {
    answer = await osLocale();
  } catch {
    answer = null;
  }
  // The user may have picked a language while the system was asked.
  if (isLocale(readSetting(LOCALE_KEY))) return;
  const code = answer && answer.trim() ? languageFromTag(answer.trim()) : "en";
  if (code !== current()) {
    setCurrent(code);
    markDocumentLanguage(code);
  }
}

const flattened = new Map<Locale, i18n.Flatten<Dictionary>>();
function flatDictionary(code: Locale): i18n.Flatten<Dictionary> {
  let flat = flattened.get(code);
  if (!flat) {
    flat = i18n.flatten(DICTIONARIES[code] ?? en);
    flattened.set(code, flat);
  }
  return flat;
}

// Values fill "{{name}}" as typed: a "$" in a value must not act as a replacement pattern.
const resolveLiterally: i18n.TemplateResolver = (text, ...args) => {
  const values = args[0] as i18n.BaseTemplateArgs | undefined;
  if (!values) return text;
  const escaped: Record<string, string> = {};
  for (const [name, value] of Object.entries(values)) escaped[name] = String(value).replace(/\$/g, "$$$$");
  return i18n.resolveTemplate(text, escaped);
};

const translate = i18n.translator(() => flatDictionary(current()), resolveLiterally);

/** The translation accessor: `t.section.key(values?)`; reading it in a reactive scope follows the language. */
export const t = i18n.chainedTranslator(en as Dictionary, translate);
