// The exported document: escaped titles, the fixed page layout, and a note body that is
// rendered without front matter and cannot script or navigate the file once opened.
import "../read/browserDom.testing";
import { describe, expect, test } from "vitest";
import { escapeTitle, exportFileName, exportHtmlDocument, exportMarkdown, exportPdfPageContent } from "./exportDocument";
import { EXPORT_STYLE } from "./exportStyle";

const KATEX = ".katex{font:normal 1.21em KaTeX_Main}";

function bodyOf(html: string): HTMLElement {
  const root = document.createElement("main");
  root.innerHTML = html;
  return root;
}

describe("title", () => {
  test.each([
    ["plain", "Plan", "Plan"],
    ["markup characters", "a<b&c>d", "a&lt;b&amp;c&gt;d"],
    ["quotes stay", `say "hi" it's`, `say "hi" it's`],
    ["already escaped text is escaped again", "&amp;", "&amp;amp;"],
    ["replacement patterns are literal", "$& $1 $$", "$&amp; $1 $$"],
    ["non-Latin", "日本語 <メモ>", "日本語 &lt;メモ&gt;"],
  ])("%s", (_name, title, escaped) => {
    expect(escapeTitle(title)).toBe(escaped);
    const html = exportHtmlDocument(title, "<p>x</p>", KATEX);
    expect(html).toContain(`<title>${escaped}</title>`);
    expect(html).toContain(`<h1>${escaped}</h1>`);
    expect(exportPdfPageContent(title, "", KATEX)).toContain(`<h1>${escaped}</h1>`);
  });

  test.each([
    ["", "note.html", "note.pdf"],
    ["Plan", "Plan.html", "Plan.pdf"],
    ["a<b&c", "a<b&c.html", "a<b&c.pdf"],
  ])("file name for %j", (title, html, pdf) => {
    expect(exportFileName(title, "html")).toBe(html);
    expect(exportFileName(title, "pdf")).toBe(pdf);
  });
});

describe("HTML page", () => {
  test("each part on its own line, in order", () => {
    const lines = exportHtmlDocument("T", "<p>body</p>", KATEX).split("\n");
    expect(lines.slice(0, 8)).toEqual([
      "<!doctype html>",
      '<html lang="ja">',
      "<head>",
      '<meta charset="utf-8" />',
      '<meta name="viewport" content="width=device-width, initial-scale=1" />',
      "<title>T</title>",
      `<style>${KATEX}</style>`,
      "<style>",
    ]);
    const style = lines.slice(8, lines.indexOf("</style>")).join("\n");
    expect(style).toBe(
      ":root { color-scheme: light; }\nbody { margin: 0; background: #fff; }\n" +
        ".export-prose { max-width: 720px; margin: 0 auto; padding: 48px 32px 80px; }\n" +
        EXPORT_STYLE,
    );
    expect(lines.slice(lines.indexOf("</style>"))).toEqual([
      "</style>",
      "</head>",
      "<body>",
      '<main class="export-prose">',
      "<h1>T</h1>",
      "<p>body</p>",
      "</main>",
      "</body>",
      "</html>",
      "",
    ]);
  });

  test("the PDF page holds both style sheets, then the heading and the content", () => {
    expect(exportPdfPageContent("T", "<p>b</p>", KATEX)).toBe(`<style>${KATEX}</style><style>${EXPORT_STYLE}</style><h1>T</h1><p>b</p>`);
  });

  test("every rule but the first is scoped to the exported column", () => {
    const rules = EXPORT_STYLE.split("\n");
    expect(rules[0].startsWith(".export-prose {")).toBe(true);
    for (const rule of rules.slice(1)) {
      for (const selector of rule.slice(0, rule.indexOf("{")).split(",")) expect(selector.trim()).toMatch(/^\.export-prose /);
    }
  });
});

const HOSTILE = /<script|<iframe|<form|<meta|<base|<link|<object|<embed|\son\w+\s*=|javascript:|http-equiv/i;

describe("note body", () => {
  test.each([
    {
      name: "front matter is left out",
      body: '---\ntitle: "a<b&c"\ntags: [secret]\n---\n# Heading\n\ntext',
      check: (root: HTMLElement, html: string) => {
        expect(html).not.toContain("secret");
        expect(html).not.toContain("title:");
        expect(root.querySelector("h1")!.textContent).toBe("Heading");
        expect(root.querySelector(".vt-properties")).toBeNull();
      },
    },
    {
      name: "hostile raw HTML is removed, text around it kept",
      body:
        'before <img src=x onerror="alert(1)"> <a href="javascript:alert(2)">link</a>\n\n' +
        '<script>alert(3)</script><meta http-equiv="refresh" content="0;url=https://evil.example">\n\n' +
        '<form action="https://evil.example"><input name=q></form><div onclick="alert(4)">after</div>\n\n' +
        "[md](javascript:alert(5)) <svg><a xlink:href=\"javascript:alert(6)\"><text>s</text></a></svg>",
      check: (root: HTMLElement, html: string) => {
        expect(html).not.toMatch(HOSTILE);
        expect(root.textContent).toContain("before");
        expect(root.textContent).toContain("after");
        expect(root.querySelector("img")).not.toBeNull();
      },
    },
    {
      name: "a callout keeps its title and content",
      body: "> [!warning] Careful\n> inside",
      check: (root: HTMLElement) => {
        expect(root.querySelector(".vt-callout .vt-callout-title")!.textContent).toContain("Careful");
        expect(root.querySelector(".vt-callout")!.textContent).toContain("inside");
      },
    },
    {
      name: "mathematics is typeset",
      body: "$$\\frac{a}{b}$$\n\ninline $x^2$",
      check: (root: HTMLElement) => {
        expect(root.querySelector(".vt-math-block .katex-display")).not.toBeNull();
        expect(root.querySelectorAll(".katex").length).toBe(2);
      },
    },
    {
      name: "embeds stay placeholders and diagrams stay code",
      body: "![[Other note]]\n\n```mermaid\ngraph TD; A-->B\n```",
      check: (root: HTMLElement) => {
        expect(root.querySelector(".vt-transclusion[data-target='Other note']")).not.toBeNull();
        expect(root.querySelector(".vt-transclusion-body")!.textContent).toBe("");
        expect(root.querySelector("pre code")!.textContent).toContain("A-->B");
        expect(root.querySelector("svg")).toBeNull();
      },
    },
    {
      name: "a block id marker is left as written",
      body: "A paragraph ^anchor",
      check: (root: HTMLElement) => {
        expect(root.querySelector("p")!.textContent).toBe("A paragraph ^anchor");
        expect(root.querySelector("[id]")).toBeNull();
      },
    },
    {
      name: "images resolve like the read view's",
      body: "![[pic.png]] ![alt](local.png)",
      check: (root: HTMLElement) => {
        expect(root.querySelector("img.vt-embed-image")!.getAttribute("src")).toBe("asset://localhost/%2Fv%2Fpic.png");
        expect(root.querySelector("img.vt-md-image")!.getAttribute("src")).toBe("asset://localhost/%2Fv%2Flocal.png");
      },
    },
    {
      name: "an empty body gives no content",
      body: "",
      check: (root: HTMLElement, html: string) => {
        expect(html).toBe("");
        expect(root.childElementCount).toBe(0);
      },
    },
  ])("$name", ({ body, check }) => {
    const html = exportMarkdown(body, (target) => "asset://localhost/" + encodeURIComponent("/v/" + target));
    check(bodyOf(html), html);
  });
});
