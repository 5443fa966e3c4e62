// Task items read from the note's text, so a click on a page check box edits the line it stands for.
import { stripFrontMatter } from "./frontMatter";

const FENCE = /^\s*(`{3,}|~{3,})/;
const QUOTE_PREFIX = /^((?:\s{0,3}>\s?)*)/;
const LIST_ITEM = /^(\s*)([-*+]|\d{1,9}[.)])([ \t]+)(.*)$/;
const TASK_MARK = /^\[[ xX]\][ \t]/;

function indentColumns(indent: string): number {
  let columns = 0;
  for (const ch of indent) columns += ch === "\t" ? 4 - (columns % 4) : 1;
  return columns;
}

/** Offset in `body` where the text after the front-matter block starts. */
function bodyStart(body: string): number {
  return body.length - stripFrontMatter(body).length;
}

/** Offsets in `body` of the mark character (inside the brackets) of every task item, in order. */
export function taskPositions(body: string): number[] {
  const positions: number[] = [];
  let fence: string | null = null;
  let listOpen = false;
  let offset = bodyStart(body);
  while (offset <= body.length) {
    const newline = body.indexOf("\n", offset);
    const end = newline < 0 ? body.length : newline;
    const line = body.slice(offset, end).replace(/\r$/, "");
    const lineOffset = offset;
    offset = end + 1;

    const fenceMatch = FENCE.exec(line);
    if (fenceMatch) {
      const fenceChar = fenceMatch[1][0];
      if (fence === null) fence = fenceChar;
      else if (fence === fenceChar) fence = null;
      continue;
    }
    if (fence !== null || line.trim() === "") {
      if (newline < 0) break;
      continue;
    }
    const quote = QUOTE_PREFIX.exec(line)![1];
    const rest = line.slice(quote.length);
    const item = LIST_ITEM.exec(rest);
    if (item && (indentColumns(item[1]) < 4 || listOpen)) {
      listOpen = true;
      const content = item[4];
      if (TASK_MARK.test(content)) {
        positions.push(lineOffset + quote.length + item[1].length + item[2].length + item[3].length + 1);
      }
    } else if (quote === "" && !/^\s/.test(line)) {
      listOpen = false;
    }
    if (newline < 0) break;
  }
  return positions;
}

/** The body with the index-th task ticked or unticked; unchanged when there is no such task. */
export function toggleTask(body: string, index: number): string {
  const positions = taskPositions(body);
  if (!Number.isInteger(index) || index < 0 || index >= positions.length) return body;
  const at = positions[index];
  const mark = body[at] === "x" || body[at] === "X" ? " " : "x";
  return body.slice(0, at) + mark + body.slice(at + 1);
}
