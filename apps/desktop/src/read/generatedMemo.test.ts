// Remembered KaTeX and Prism markup: a page drawn from the memo must equal one drawn afresh.
import { describe, expect, test } from "vitest";
import { createMarkdownRenderer } from "./markdown";
import { GeneratedMemo } from "./generatedMemo";
import { renderPage } from "./page";

describe("generated markup remembered per renderer", () => {
  // The same source in places that render it differently: the memo must keep them apart.
  const page = [
    "Inline $x^2$ and again $x^2$.",
    "$$\nx^2\n$$",
    "```ts\nconst a = 1; // x\n```",
    "```py\nconst a = 1; // x\n```",
    "```ts\nconst a = 1; // x\n```",
    "```unknown\nconst a = 1; // x\n```",
  ].join("\n\n");

  test("a page drawn again, and by a fresh renderer, is the same page", () => {
    const remembered = createMarkdownRenderer();
    const first = renderPage(remembered, page);
    expect(renderPage(remembered, page)).toBe(first);
    expect(renderPage(createMarkdownRenderer(), page)).toBe(first);
    const root = document.createElement("div");
    root.innerHTML = first;
    expect(root.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(root.querySelectorAll("p .katex")).toHaveLength(2);
    const code = [...root.querySelectorAll("pre > code")].map((element) => element.innerHTML);
    expect(code[0]).toBe(code[2]);
    expect(new Set(code).size).toBe(3);
  });

  test("past its budget the memo starts afresh and still answers right", () => {
    const memo = new GeneratedMemo(20);
    let made = 0;
    const make = (value: string) => () => {
      made++;
      return value;
    };
    expect(memo.get("a", make("AAAAAAAA"))).toBe("AAAAAAAA");
    expect(memo.get("a", make("other"))).toBe("AAAAAAAA");
    expect(memo.get("b", make("BBBBBBBB"))).toBe("BBBBBBBB");
    expect(memo.get("c", make("CCCCCCCC"))).toBe("CCCCCCCC");
    expect(memo.get("a", make("AAAAAAAA"))).toBe("AAAAAAAA");
    expect(made).toBe(4);
    expect(() => memo.get("d", () => { throw new Error("no"); })).toThrow("no");
    expect(memo.get("d", make("D"))).toBe("D");
  });
});
