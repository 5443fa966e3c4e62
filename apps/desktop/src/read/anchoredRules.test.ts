// Start-only copies of marked's rules change nothing marked produces.
import { describe, expect, test } from "vitest";
import { Lexer, Marked, type MarkedExtension } from "marked";
import { generatedNote } from "../../../../bench/generated_note.mjs";
import { anchoredRulesExtension, matchesAtStartOnly, mayBeSetextHeading } from "./anchoredRules";
import { createMarkdownRenderer } from "./markdown";
import { renderPage } from "./page";
import { IMAGE_URL, renderCases } from "./renderCases.testing";

// Puts marked's own lexer back in front of the start-only one.
const plainLexer: MarkedExtension = {
  hooks: {
    provideLexer(block = this.block) {
      return block ? Lexer.lex : Lexer.lexInline;
    },
  },
};

// Block and inline shapes whose rules the copies replace, and texts near their edges.
const edgeCases = [
  "Title\n===\n\nSub\n---\ntext",
  "line one\nline two\n  ---\n\nafter",
  "para\n\n---\n\n***\n\n_ _ _\n\n- - -",
  "para\n- item\n  ---\n- item two\n  ===",
  "[ref]: https://a.org\nHeading after a definition\n---",
  "text\n\n   \n---\nUnderline after a blank line with spaces",
  "Heading at the end\n---",
  "Heading\r\n---\r\nwith CRLF",
  "> quote\n> ---\n> lazy\ncontinued\n===",
  "<div>\nhtml block\n</div>\n\n<!-- comment -->\n\n<?pi?>\n\n<![CDATA[x]]>",
  "| a | b |\n|---|:-:|\n| 1 | 2 |\nnot a row\n\n|x|\n|-|",
  "xhttps://a.org www.b.org https://c.org/x_(y) mail@d.org *https://e.org* ~~f~~",
  "```\n---\n```\n    indented\n    ---\n~~~js\n===\n~~~",
  "1. one\n2) two\n   - [ ] task\n   - [x] done\n\n* star\n+ plus",
  "**bold *em* _und_** ~~del~~ `code` <span>tag</span> [link](https://a.org \"t\") ![img](b.png) [[wiki]]",
  "Setext with trailing tabs\n---\t \nnext",
  "a  \nhard break\\\nand soft\nbreak",
];

describe("start-only rules", () => {
  const anchored = new Marked({ gfm: true, breaks: true }).use(anchoredRulesExtension());
  const plain = new Marked({ gfm: true, breaks: true });
  const renderer = createMarkdownRenderer({ imageUrl: IMAGE_URL });
  const reference = createMarkdownRenderer({ imageUrl: IMAGE_URL }).use(plainLexer);
  const inputs: [string, string][] = [
    ...renderCases.map((c): [string, string] => [c.name, c.markdown]),
    ...edgeCases.map((markdown, i): [string, string] => [`edge ${i}`, markdown]),
    ["generated note", generatedNote(200 * 1024)],
  ];

  test.each(inputs)("%s renders as with marked's own rules", (_name, markdown) => {
    expect(anchored.parse(markdown)).toBe(plain.parse(markdown));
    expect(renderPage(renderer, markdown)).toBe(renderPage(reference, markdown));
  });

  test.each([
    [/^a|^b/, true],
    [/^a(?:b|c)|^[|x]|^\|y/, true],
    [/^a|b/, false],
    [/(^a)/, false],
    [/^a\|b|c/, false],
    [/^a/m, false],
    [/^a/g, false],
    [/^a/y, false],
  ])("%s can only match at the start: %s", (rule, expected) => {
    expect(matchesAtStartOnly(rule)).toBe(expected);
  });

  test("the setext pre-check never refuses a text the heading rules match", () => {
    const rules = (Lexer.rules.block as unknown as Record<string, Record<string, RegExp>>).gfm;
    const texts = [...edgeCases, ...edgeCases.map((text) => text.slice(text.indexOf("\n") + 1)), "a\n=", "a\n-\n\nb", "a\n\nb\n---"];
    for (const text of texts) {
      for (const rule of [rules.lheading, rules.lheadingAfterDef]) {
        if (rule.test(text)) expect(mayBeSetextHeading(text), JSON.stringify(text)).toBe(true);
      }
    }
    expect(mayBeSetextHeading("A paragraph\nof two lines.\n\nTitle\n---\n")).toBe(false);
  });
});
