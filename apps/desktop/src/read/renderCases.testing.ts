// Markdown inputs with checks on their rendered page, shared by the renderer and sanitiser tests.
import { expect } from "vitest";

export interface RenderCase {
  name: string;
  markdown: string;
  check: (root: HTMLElement, html: string) => void;
}

const one = (root: HTMLElement, selector: string): Element => {
  const found = root.querySelectorAll(selector);
  expect(found.length, `one ${selector}`).toBe(1);
  return found[0];
};
const none = (root: HTMLElement, selector: string) => expect(root.querySelector(selector), selector).toBeNull();

export const IMAGE_URL = (target: string) => (target === "missing.png" ? null : `asset://localhost/${encodeURIComponent(`/vault/${target}`)}`);

export const renderCases: RenderCase[] = [
  {
    name: "collapsed foldable callout through an alias",
    markdown: "> [!TLDR]- Summary\n> Content line",
    check(root) {
      const details = one(root, "details.vt-callout.vt-callout-abstract.vt-callout-foldable");
      expect(details.hasAttribute("open")).toBe(false);
      expect(one(root, "summary.vt-callout-title").textContent).toBe("\u{1F4D1}Summary");
      expect(one(root, ".vt-callout-icon").getAttribute("aria-hidden")).toBe("true");
      expect(one(root, ".vt-callout-content").innerHTML).toBe("<p>Content line</p>\n");
    },
  },
  {
    name: "open foldable callout",
    markdown: "> [!warning]+ Careful\n> text",
    check(root) {
      expect(one(root, "details.vt-callout-warning").hasAttribute("open")).toBe(true);
    },
  },
  {
    name: "unknown callout type is a note titled Note",
    markdown: "> [!custom]\n> body",
    check(root) {
      const box = one(root, "div.vt-callout.vt-callout-note");
      expect(box.querySelector(".vt-callout-title")!.textContent).toBe("\u{1F4DD}Note");
      expect(box.querySelector(".vt-callout-content")!.textContent).toBe("body\n");
    },
  },
  {
    name: "callout without a title takes its type's name",
    markdown: "> [!tip]",
    check(root) {
      expect(one(root, ".vt-callout-tip .vt-callout-title span:last-child").textContent).toBe("Tip");
      expect(one(root, ".vt-callout-content").innerHTML).toBe("");
    },
  },
  {
    name: "callout title is escaped, later blocks stay in the content",
    markdown: "> [!danger] Fish & \"chips\" 'n' <3\n>\n> - item",
    check(root, html) {
      expect(html).toContain("<span>Fish &amp; &quot;chips&quot; &#39;n&#39; &lt;3</span>");
      one(root, ".vt-callout-content ul li");
    },
  },
  {
    name: "plain block quote",
    markdown: "> just quoted",
    check(root) {
      one(root, "blockquote");
      none(root, ".vt-callout");
    },
  },
  {
    name: "wikilink with heading and alias",
    markdown: "[[Folder/Note#Heading|Shown]]",
    check(root) {
      const link = one(root, "a.vt-wikilink");
      expect(link.getAttribute("data-target")).toBe("Folder/Note");
      expect(link.getAttribute("href")).toBe("#");
      expect(link.textContent).toBe("Shown");
    },
  },
  {
    name: "wikilink target with markup characters is escaped",
    markdown: `[[a"<b>'c]]`,
    check(root) {
      const link = one(root, "a.vt-wikilink");
      expect(link.getAttribute("data-target")).toBe(`a"<b>'c`);
      none(root, "a.vt-wikilink b");
    },
  },
  {
    name: "image embed with a size",
    markdown: "![[photo.png|300x200]]",
    check(root) {
      const img = one(root, "img.vt-embed-image");
      expect(img.getAttribute("width")).toBe("300");
      expect(img.getAttribute("height")).toBe("200");
      expect(img.getAttribute("alt")).toBe("photo.png");
      expect(img.getAttribute("data-target")).toBe("photo.png");
      expect(img.getAttribute("src")).toBe("asset://localhost/%2Fvault%2Fphoto.png");
      expect(img.getAttribute("loading")).toBe("lazy");
    },
  },
  {
    name: "image embed: upper-case extension with a query, alt text, unresolved source",
    markdown: "![[photo.PNG?raw|A cat]] ![[missing.png]]",
    check(root) {
      const [first, second] = root.querySelectorAll("img.vt-embed-image");
      expect(first.getAttribute("alt")).toBe("A cat");
      expect(first.hasAttribute("width")).toBe(false);
      expect(second.getAttribute("src")).toBe("");
    },
  },
  {
    name: "embed with a heading is a ! and a wikilink",
    markdown: "![[Note#Part]]",
    check(root, html) {
      none(root, ".vt-transclusion");
      expect(one(root, "a.vt-wikilink").getAttribute("data-target")).toBe("Note");
      expect(html).toContain("!<a");
    },
  },
  {
    name: "note embed",
    markdown: "![[Other note|Shown here]]",
    check(root) {
      const box = one(root, "div.vt-transclusion");
      expect(box.getAttribute("data-target")).toBe("Other note");
      expect(box.getAttribute("data-alt")).toBe("Shown here");
      expect(one(root, ".vt-transclusion-header .vt-transclusion-icon").textContent).toBe("\u2197");
      expect(one(root, "a.vt-transclusion-title").textContent).toBe("Shown here");
      expect(one(root, ".vt-transclusion-body").getAttribute("data-loading")).toBe("true");
    },
  },
  {
    name: "hashtags: inside a word none, digits, slashes and dots, trailing dot kept",
    markdown: "a#tag #2024 #a/b.c #end.",
    check(root) {
      const tags = [...root.querySelectorAll("span.vt-tag")].map((tag) => [tag.getAttribute("data-tag"), tag.textContent]);
      expect(tags).toEqual([
        ["2024", "#2024"],
        ["a/b.c", "#a/b.c"],
        ["end.", "#end."],
      ]);
      expect(root.textContent).toContain("a#tag");
    },
  },
  {
    name: "hashtag after punctuation and in CJK text",
    markdown: "(#日本語) x_#no 1#no",
    check(root) {
      expect([...root.querySelectorAll(".vt-tag")].map((tag) => tag.getAttribute("data-tag"))).toEqual(["日本語"]);
    },
  },
  {
    name: "a heading is no tag",
    markdown: "# Title",
    check(root) {
      one(root, "h1");
      none(root, ".vt-tag");
    },
  },
  {
    name: "inline mathematics only without inner spaces",
    markdown: "$x$ and $ x$ and $5 and $6",
    check(root, html) {
      expect(root.querySelectorAll(".katex").length).toBe(1);
      expect(html).toContain('<annotation encoding="application/x-tex">x</annotation>');
      expect(root.textContent).toContain("$ x$ and $5 and $6");
    },
  },
  {
    name: "block mathematics",
    markdown: "$$\n\\frac{a}{b}\n$$",
    check(root, html) {
      one(root, "div.vt-math-block .katex-display .katex-html");
      expect(html).toContain('<annotation encoding="application/x-tex">\\frac{a}{b}</annotation>');
    },
  },
  {
    name: "block mathematics ends a paragraph; one further down does not",
    markdown: "before\n$$\nx^2\n$$\nafter\n\nlater paragraph\n\n$$y$$",
    check(root) {
      expect([...root.children].map((child) => child.tagName + "." + child.className)).toEqual([
        "P.",
        "DIV.vt-math-block",
        "P.",
        "P.",
        "DIV.vt-math-block",
      ]);
      expect(root.children[3].textContent).toBe("later paragraph");
    },
  },
  {
    name: "bad TeX is shown by KaTeX, not thrown",
    markdown: "$\\frac{$",
    check(root) {
      expect(root.textContent).toContain("\\frac{");
    },
  },
  {
    name: "block id",
    markdown: "text ^abc",
    check(root) {
      const p = one(root, "p.vt-block");
      expect(p.id).toBe("^abc");
      expect(p.textContent).toBe("text");
    },
  },
  {
    name: "no block id without a space before the caret",
    markdown: "text^abc",
    check(root) {
      none(root, ".vt-block");
    },
  },
  {
    name: "properties: list values, inline list, link, wikilink, empty value, escaped title",
    markdown:
      '---\ntitle: a<b&c\n# a comment\ntags:\n  - a\n  - "b"\naliases: [x, \'y\', ]\nsource: https://example.org/?a=1&b=2\nup: "[[Home]]"\nempty:\n---\nBody',
    check(root, html) {
      expect(html).toContain('<div class="vt-prop-value">a&lt;b&amp;c</div>');
      const keys = [...root.querySelectorAll(".vt-prop-key")].map((key) => key.textContent);
      expect(keys).toEqual(["title", "tags", "aliases", "source", "up", "empty"]);
      const values = root.querySelectorAll(".vt-prop-value");
      expect(values[0].innerHTML).toBe("a&lt;b&amp;c");
      expect([...values[1].querySelectorAll(".vt-prop-list > .vt-prop-chip")].map((c) => c.textContent)).toEqual(["a", "b"]);
      expect([...values[2].querySelectorAll(".vt-prop-chip")].map((c) => c.textContent)).toEqual(["x", "y"]);
      const link = values[3].querySelector("a")!;
      expect(link.getAttribute("href")).toBe("https://example.org/?a=1&b=2");
      expect(link.getAttribute("target")).toBe("_blank");
      expect(link.getAttribute("rel")).toBe("noreferrer");
      expect(values[4].querySelector("a.vt-wikilink")!.getAttribute("data-target")).toBe("Home");
      expect(values[5].querySelector(".vt-prop-empty")!.textContent).toBe("\u2014");
      expect(root.lastElementChild!.outerHTML).toBe("<p>Body</p>");
    },
  },
  {
    name: "front matter of comments only gives no block",
    markdown: "---\n# only a comment\n---\nBody",
    check(root) {
      none(root, ".vt-properties");
      expect(root.textContent!.trim()).toBe("Body");
    },
  },
  {
    name: "unclosed front matter is Markdown",
    markdown: "---\ntitle: x\nBody",
    check(root) {
      none(root, ".vt-properties");
      expect(root.textContent).toContain("title: x");
    },
  },
  {
    name: "CJK strong emphasis next to ideographic punctuation",
    markdown: "**この文は太字になりますか？**即便加入这句也可以吗？",
    check(root) {
      expect(one(root, "strong").textContent).toBe("この文は太字になりますか？");
    },
  },
  {
    name: "CJK emphasis and strikethrough",
    markdown: "*「強調」*です。~~「削除」~~です。",
    check(root) {
      expect(one(root, "em").textContent).toBe("「強調」");
      expect(one(root, "del").textContent).toBe("「削除」");
    },
  },
  {
    name: "Latin emphasis is unchanged",
    markdown: "**bold** and *it* and snake_case_word",
    check(root) {
      expect(one(root, "strong").textContent).toBe("bold");
      expect(one(root, "em").textContent).toBe("it");
      expect(root.textContent).toContain("snake_case_word");
    },
  },
  {
    name: "highlights and comments",
    markdown: "==mark **b**== == x== %%hidden%% end",
    check(root) {
      expect(one(root, "mark.vt-highlight").innerHTML).toBe("mark <strong>b</strong>");
      expect(root.textContent).not.toContain("hidden");
      expect(root.textContent).toContain("== x==");
    },
  },
  {
    name: "highlighted code, plain unknown language, mermaid kept as code",
    markdown: "```python\ndef f(): return 1\n```\n\n```nosuch x\n<b>\n```\n\n```mermaid\ngraph TD\n```\n\n```extend\nx\n```",
    check(root) {
      const codes = root.querySelectorAll("pre > code");
      expect([...codes].map((code) => code.className)).toEqual([
        "language-python",
        "language-nosuch",
        "language-mermaid",
        "language-extend",
      ]);
      expect(codes[0].querySelector("span.token.keyword")!.textContent).toBe("def");
      expect(codes[1].textContent).toBe("<b>\n");
      expect(codes[1].children.length).toBe(0);
      expect(codes[3].children.length).toBe(0);
    },
  },
  {
    name: "fence without info string has no class",
    markdown: "```\nplain\n```",
    check(root) {
      expect(one(root, "pre > code").hasAttribute("class")).toBe(false);
    },
  },
  {
    name: "footnotes",
    markdown: "Claim[^1].\n\n[^1]: The source.",
    check(root) {
      one(root, "sup a[data-footnote-ref]");
      const section = one(root, "section.footnotes");
      expect(one(root, "h2#footnote-label.sr-only").textContent).toBe("Footnotes");
      expect(section.querySelector("ol li a[data-footnote-backref]")!.getAttribute("aria-label")).toBe("Back to reference 1");
    },
  },
  {
    name: "Markdown image through the resolution, title only when given",
    markdown: '![a "cat"](pic.png "T") ![b](https://x.org/a.png)',
    check(root) {
      const [first, second] = root.querySelectorAll("img.vt-md-image");
      expect(first.getAttribute("src")).toBe("asset://localhost/%2Fvault%2Fpic.png");
      expect(first.getAttribute("alt")).toBe('a "cat"');
      expect(first.getAttribute("title")).toBe("T");
      expect(second.hasAttribute("title")).toBe(false);
      expect(second.getAttribute("loading")).toBe("lazy");
    },
  },
  {
    name: "tasks and a line break",
    markdown: "- [ ] open\n- [x] done\n\nline one\nline two",
    check(root) {
      expect(root.querySelectorAll("li > input[type=checkbox]").length).toBe(2);
      one(root, "p br");
    },
  },
  {
    name: "GFM table and link",
    markdown: "| a | b |\n|---|---|\n| 1 | [x](https://x.org) |",
    check(root) {
      one(root, "table td a[href='https://x.org']");
    },
  },
];
