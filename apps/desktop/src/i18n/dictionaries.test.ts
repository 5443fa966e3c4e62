// Every interface language holds exactly the English keys, the same placeholders and the product name.
import { describe, expect, it } from "vitest";
import { en } from "./en";
import { DICTIONARIES, LANGUAGES } from "./index";

type Texts = Record<string, Record<string, string>>;
const others = LANGUAGES.map((language) => language.code).filter((code) => code !== "en");

function keysOf(dictionary: Texts): string[] {
  return Object.entries(dictionary).flatMap(([section, texts]) => Object.keys(texts).map((key) => `${section}.${key}`));
}

function textAt(dictionary: Texts, path: string): string {
  const [section, key] = path.split(".");
  return dictionary[section][key];
}

// "{{ name }}" and "{name}" placeholders, in order of appearance.
function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*[^{}]*?\s*\}\}|\{[A-Za-z]+\}/g)].map((match) => match[0].replace(/\s+/g, ""));
}

describe("dictionaries", () => {
  it("has one dictionary per listed language", () => {
    expect(Object.keys(DICTIONARIES).sort()).toEqual(LANGUAGES.map((language) => language.code).sort());
  });

  it.each(others)("%s has exactly the English sections and keys, in the same order", (code) => {
    expect(keysOf(DICTIONARIES[code] as Texts)).toEqual(keysOf(en as Texts));
  });

  it.each(others)("%s keeps every placeholder and the product name of each text", (code) => {
    for (const path of keysOf(en as Texts)) {
      const english = textAt(en as Texts, path);
      const translated = textAt(DICTIONARIES[code] as Texts, path);
      expect(typeof translated, path).toBe("string");
      expect(translated.trim(), path).not.toBe("");
      expect(placeholders(translated).sort(), path).toEqual(placeholders(english).sort());
      if (english.includes("Vantorel")) expect(translated, path).toContain("Vantorel");
    }
  });

  it("holds the telling rows as given", () => {
    const rows: [string, Record<string, string>][] = [
      ["theme.label", { ja: "テーマ", zh: "主题", ko: "테마", de: "Design", es: "Tema" }],
      ["theme.auto", { ja: "自動", zh: "自动", ko: "자동", de: "Automatisch", es: "Automático" }],
      ["theme.light", { ja: "ライト", zh: "浅色", ko: "라이트", de: "Hell", es: "Claro" }],
      ["theme.dark", { ja: "ダーク", zh: "深色", ko: "다크", de: "Dunkel", es: "Oscuro" }],
      ["common.cancel", { ja: "キャンセル", zh: "取消", ko: "취소", de: "Abbrechen", es: "Cancelar" }],
      [
        "errors.unknown",
        {
          ja: "予期しないエラーが発生しました。",
          zh: "出现了一些问题。",
          ko: "문제가 발생했습니다.",
          de: "Etwas ist schiefgelaufen.",
          es: "Algo salió mal.",
        },
      ],
      [
        "updater.ready",
        {
          ja: "アップデート v{version} の準備ができました",
          zh: "更新 v{version} 已就绪",
          ko: "업데이트 v{version} 준비 완료",
          de: "Update v{version} ist bereit",
          es: "La actualización v{version} está lista",
        },
      ],
      [
        "editor.stats",
        {
          ja: "{words} 単語 · {chars} 文字 · {lines} 行",
          zh: "{words} 词 · {chars} 字符 · {lines} 行",
          ko: "{words} 단어 · {chars} 자 · {lines} 줄",
          de: "{words} Wörter · {chars} Zeichen · {lines} Zeilen",
          es: "{words} palabras · {chars} caracteres · {lines} líneas",
        },
      ],
    ];
    for (const [path, byLanguage] of rows) {
      for (const [code, text] of Object.entries(byLanguage)) {
        expect(textAt(DICTIONARIES[code as keyof typeof DICTIONARIES] as Texts, path), `${code} ${path}`).toBe(text);
      }
    }
  });

  it.each(LANGUAGES.map((language) => language.code))("%s names this system's file manager and services", (code) => {
    const all = keysOf(DICTIONARIES[code] as Texts).map((path) => textAt(DICTIONARIES[code] as Texts, path));
    for (const text of all) expect(text).not.toMatch(/Finder|macOS|launchd/);
  });
});
