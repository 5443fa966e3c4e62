// Word, character and line counts of a note's text, as the status bar shows them.
// Counted in one pass without copying the text into arrays: a long note is counted again after each pause in typing.

export interface TextStats {
  words: number;
  chars: number;
  lines: number;
}

const FRONT_MATTER = /^---\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)\r?\n?/;

const isLatinWordChar = (code: number) =>
  (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
/** Joins two runs of letters and digits into one word: "don't", "it’s", "stop-now". */
const isJoiner = (code: number) => code === 39 || code === 0x2019 || code === 45;
const isCjk = (code: number) =>
  (code >= 0x3040 && code <= 0x30ff) ||
  (code >= 0x3400 && code <= 0x9fff) ||
  (code >= 0xf900 && code <= 0xfaff) ||
  (code >= 0xff66 && code <= 0xff9f);

export function textStats(text: string): TextStats {
  const frontMatter = FRONT_MATTER.exec(text);
  const start = frontMatter ? frontMatter[0].length : 0;
  const length = text.length;
  let chars = 0;
  let words = 0;
  let breaks = 0;
  let inWord = false;
  for (let i = start; i < length; i++) {
    const code = text.charCodeAt(i);
    // A surrogate pair is one character, as a code point.
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        chars++;
        i++;
        inWord = false;
        continue;
      }
    }
    chars++;
    if (isLatinWordChar(code)) {
      if (!inWord) words++;
      inWord = true;
      continue;
    }
    // A joiner keeps the word going only when a letter or digit follows it.
    if (inWord && isJoiner(code) && i + 1 < length && isLatinWordChar(text.charCodeAt(i + 1))) continue;
    inWord = false;
    if (code === 10) breaks++;
    else if (isCjk(code)) words++;
  }
  return { words, chars, lines: start === length ? 0 : breaks + 1 };
}
