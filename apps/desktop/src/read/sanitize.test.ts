// The sanitiser removes what a shared note could use against the page and keeps the renderer's output.
import "./browserDom.testing";
import { describe, expect, test } from "vitest";
import { createMarkdownRenderer } from "./markdown";
import { renderPage } from "./page";
import { IMAGE_URL, renderCases } from "./renderCases.testing";
import { sanitizeToFragment, sanitizeToHtml } from "./sanitize";

const marked = createMarkdownRenderer({ imageUrl: IMAGE_URL });

function sanitizedRoot(html: string): HTMLElement {
  const root = document.createElement("div");
  root.append(sanitizeToFragment(html));
  return root;
}

// happy-dom parses <math> into the HTML namespace, where DOMPurify rightly drops it; browsers
// (and the real window) use the MathML namespace. MathML is compared only where it parses.
const parsesMathMl = (() => {
  const probe = document.createElement("div");
  probe.innerHTML = "<math></math>";
  return probe.firstElementChild?.namespaceURI === "http://www.w3.org/1998/Math/MathML";
})();

function withoutMathMl(root: HTMLElement): HTMLElement {
  if (!parsesMathMl) for (const math of root.querySelectorAll(".katex-mathml > math")) math.remove();
  return root;
}

const DROPPED = "script, iframe, object, embed, form, meta, base, link, style, frame, frameset";

describe("hostile raw HTML in a note", () => {
  test.each([
    ["script", "<script>alert(1)</script>"],
    ["image error handler", "<img src=x onerror=alert(1)>"],
    ["meta refresh", '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
    ["base", '<base href="https://evil.example/">'],
    ["iframe", '<iframe src="https://evil.example"></iframe>'],
    ["form", '<form action="https://evil.example"><input name=q><button>go</button></form>'],
    ["style", "<style>body{display:none}</style>"],
    ["link", '<link rel="stylesheet" href="https://evil.example/x.css">'],
    ["object", '<object data="x.swf"></object>'],
    ["embed", '<embed src="x.swf">'],
    ["several in a row", '<object></object><embed src=x><script>1</script><iframe></iframe><img src=x onerror=alert(1)>'],
    ["javascript link", '<a href="javascript:alert(1)">x</a>'],
    ["javascript link, Markdown", "[x](javascript:alert(1)) [y](JaVaScRiPt:alert(1))"],
    ["svg with script", '<svg><script>alert(1)</script><circle onload="alert(1)" r="5"/></svg>'],
    ["math with href", '<math href="javascript:alert(1)"><mi xlink:href="javascript:alert(2)">x</mi></math>'],
    ["handler on a block", '<div onclick="alert(1)" onmouseover="alert(2)">x</div>'],
    ["inside a callout", "> [!note] T\n> <img src=x onerror=alert(1)><script>alert(2)</script>"],
  ])("%s", (_name, markdown) => {
    const root = sanitizedRoot(renderPage(marked, markdown));
    expect(root.querySelector(DROPPED)).toBeNull();
    for (const element of root.querySelectorAll("*")) {
      for (const attribute of element.attributes) {
        expect(attribute.name.startsWith("on"), `${element.tagName} ${attribute.name}`).toBe(false);
        expect(attribute.value.toLowerCase()).not.toContain("javascript:");
      }
    }
    expect(sanitizeToHtml(renderPage(marked, markdown))).not.toMatch(/<script|onerror|javascript:|http-equiv/i);
  });
});

describe("the renderer's own output survives unchanged", () => {
  test.each(renderCases)("$name", ({ markdown, check }) => {
    const html = renderPage(marked, markdown);
    const expected = document.createElement("div");
    expected.innerHTML = html;
    const root = sanitizedRoot(html);
    expect(root.innerHTML).toBe(withoutMathMl(expected).innerHTML);
    check(root, html);
  });

  test("ids, details, check boxes, targets and asset images", () => {
    const root = sanitizedRoot(
      renderPage(marked, "---\nsrc: https://a.org\n---\n> [!tip]+ T\n> x ^id1\n\n- [x] a\n\n![[p.png]] $x$"),
    );
    expect(root.querySelector("details[open]")).not.toBeNull();
    expect(root.querySelector("p#\\^id1.vt-block")).not.toBeNull();
    expect(root.querySelector("input[type=checkbox][checked]")).not.toBeNull();
    expect(root.querySelector("a[target=_blank][rel=noreferrer]")).not.toBeNull();
    expect(root.querySelector("img.vt-embed-image")!.getAttribute("src")).toBe("asset://localhost/%2Fvault%2Fp.png");
  });

  test.runIf(parsesMathMl)("KaTeX's MathML with its TeX annotation", () => {
    const root = sanitizedRoot(renderPage(marked, "$x$"));
    expect(root.querySelector("semantics annotation[encoding='application/x-tex']")!.textContent).toBe("x");
  });
});
