// Pages rendered with math and code held out of the sanitiser come out exactly as sanitising the
// whole page gives them, hostile notes included.
import "./browserDom.testing";
import { describe, expect, test } from "vitest";
import { createMarkdownRenderer } from "./markdown";
import { renderBody, renderPage } from "./page";
import { IMAGE_URL, renderCases } from "./renderCases.testing";
import { createSafeRenderer } from "./safeRenderer";
import { sanitizeToFragment } from "./sanitize";

const whole = createMarkdownRenderer({ imageUrl: IMAGE_URL });
const safe = createSafeRenderer({ imageUrl: IMAGE_URL });

// happy-dom parses <math> into the HTML namespace, where the sanitiser drops it while the held
// math keeps it; browsers parse MathML properly. Compare the rest there.
const parsesMathMl = (() => {
  const probe = document.createElement("div");
  probe.innerHTML = "<math></math>";
  return probe.firstElementChild?.namespaceURI === "http://www.w3.org/1998/Math/MathML";
})();

function html(fragment: DocumentFragment): string {
  const root = document.createElement("div");
  root.append(fragment);
  if (!parsesMathMl) for (const math of root.querySelectorAll(".katex-mathml > math")) math.remove();
  return root.innerHTML;
}

const hostile: [string, string][] = [
  ["script and handlers beside math", "<script>alert(1)</script> $x$ <img src=x onerror=alert(1)>\n\n$$\ny^2\n$$"],
  ["math commands that would link or style", "$\\href{javascript:alert(1)}{x}$ $\\url{javascript:alert(2)}$ $\\htmlClass{a}{b}$ $\\htmlStyle{color:red}{c}$"],
  ["markup in math and code", "$<script>alert(1)</script>$\n\n```html\n<script>alert(1)</script><img src=x onerror=alert(1)>\n```"],
  ["code with no grammar", "```nosuch\n<b>x</b>\n```"],
  ["math inside a textarea", "<textarea>$x$</textarea> and ```\n\n```js\nlet a = 1;\n```"],
  ["math inside a title and an iframe", "a <title>$x$</title> <iframe>$y$</iframe> $z$"],
  ["math in a link and a table", "[$x$](https://a.org)\n\n| $a$ | `b` |\n|---|---|\n| $c$ | d |"],
  ["a forged stand-in", '<span data-vt-part="00000000-0000-0000-0000-000000000000:0"></span> $x$'],
  ["inside svg and math", "<svg>$x$</svg> <math>$y$</math>"],
];

describe("held math and code", () => {
  test.each([...renderCases.map((c): [string, string] => [c.name, c.markdown]), ...hostile])("%s", (_name, markdown) => {
    expect(html(safe.page(markdown))).toBe(html(sanitizeToFragment(renderPage(whole, markdown))));
    expect(html(safe.embedded(markdown))).toBe(html(sanitizeToFragment(renderBody(whole, markdown))));
  });

  test("a long note with many formulas and fences is whole", () => {
    const note = Array.from({ length: 200 }, (_, i) => `$a_${i}$ and $$b^${i}$$\n\n\`\`\`ts\nconst v${i} = ${i};\n\`\`\`\n`).join("\n");
    const page = safe.page(note);
    expect(html(page.cloneNode(true) as DocumentFragment)).toBe(html(sanitizeToFragment(renderPage(whole, note))));
    expect(page.querySelectorAll(".katex").length).toBe(400);
    expect(page.querySelectorAll("[data-vt-part]").length).toBe(0);
  });
});
