// Word, character and line counts of a note's text, as the status bar shows them.

export interface TextStats {
  words: number;
  chars: number;
  lines: number;
}

const FRONT_MATTER = /^---\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)\r?\n?/;
const CJK = /[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff\uff66-\uff9f]/gu;
const LATIN_WORD = /[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*/g;

export function textStats(text: string): TextStats {
  const rest = text.replace(FRONT_MATTER, "");
  const chars = [...rest].length;
  const cjk = rest.match(CJK)?.length ?? 0;
  const latin = rest.match(LATIN_WORD)?.length ?? 0;
  const lines = rest === "" ? 0 : rest.split(/\r?\n/).length;
  return { words: cjk + latin, chars, lines };
}
