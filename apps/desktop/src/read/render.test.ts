// The renderer on the syntax it must recognise and the structure it must emit.
import { describe, expect, test } from "vitest";
import { createMarkdownRenderer } from "./markdown";
import { renderBody, renderPage } from "./page";
import { frontMatterEntries, frontMatterText, stripFrontMatter } from "./frontMatter";
import { IMAGE_URL, renderCases } from "./renderCases.testing";

const marked = createMarkdownRenderer({ imageUrl: IMAGE_URL });

function mount(html: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
}

describe("rendered page", () => {
  test.each(renderCases)("$name", ({ markdown, check }) => {
    const html = renderPage(marked, markdown);
    check(mount(html), html);
  });
});

describe("front matter", () => {
  test.each([
    ["---\na: 1\n---\nBody", "a: 1", "Body"],
    ["---\r\na: 1\r\n...\r\nBody", "a: 1", "Body"],
    ["---\na: 1\n---", "a: 1", ""],
    ["text\n---\na: 1\n---\n", null, "text\n---\na: 1\n---\n"],
    [" ---\na: 1\n---\n", null, " ---\na: 1\n---\n"],
  ])("%j", (body, inner, rest) => {
    expect(frontMatterText(body)).toBe(inner);
    expect(stripFrontMatter(body)).toBe(rest);
  });

  test("entries: quotes, lists, ignored lines, a list item with no open entry", () => {
    const text = "  - stray\nname: 'Ann'\nnot a key line\nlist: [ \"a\" , b,, ]\nitems:\n  -  one \n  - 'two'\n";
    expect(frontMatterEntries(text)).toEqual([
      { key: "name", values: ["Ann"] },
      { key: "list", values: ["a", "b"] },
      { key: "items", values: ["one", "two"] },
    ]);
  });
});

describe("page assembly", () => {
  test("embedded bodies and exports get no properties block", () => {
    const html = renderBody(marked, "---\ntags: [a]\n---\ntext ^id");
    expect(html).toBe('<p id="^id" class="vt-block">text</p>\n');
  });

  test("a renderer that throws gives an empty page", () => {
    const failing = createMarkdownRenderer();
    failing.use({ hooks: { preprocess: () => { throw new Error("boom"); } } });
    expect(renderPage(failing, "---\na: 1\n---\ntext")).toBe("");
    expect(renderBody(failing, "text")).toBe("");
  });

  test("every instance is independent: footnote numbering restarts", () => {
    const first = renderPage(marked, "A[^x]\n\n[^x]: one");
    const second = renderPage(createMarkdownRenderer(), "B[^y]\n\n[^y]: two");
    expect(mount(first).querySelector("sup a")!.textContent).toBe("1");
    expect(mount(second).querySelector("sup a")!.textContent).toBe("1");
    expect(mount(renderPage(marked, "C[^z]\n\n[^z]: three")).querySelector("sup a")!.textContent).toBe("1");
  });

  test("without an image resolution, embeds have an empty source and Markdown images keep theirs", () => {
    const root = mount(renderPage(createMarkdownRenderer(), "![[a.png]] ![x](b/c.png)"));
    expect(root.querySelector(".vt-embed-image")!.getAttribute("src")).toBe("");
    expect(root.querySelector(".vt-md-image")!.getAttribute("src")).toBe("b/c.png");
  });
});
