// Heading slugs and the targets of "#name" links and heading seeks.
import { describe, expect, test } from "vitest";
import { anchorName, findAnchorTarget, headingAt, headingSlug } from "./slugs";

describe("heading slug", () => {
  test.each([
    ["  Hello World  ", "hello-world"],
    ["What's new?", "whats-new"],
    ["a  -  b", "a-b"],
    ["snake_case and-dash", "snake_case-and-dash"],
    ["日本語 の 見出し", "日本語-の-見出し"],
    ["Ünïcödé 2", "ünïcödé-2"],
    ["!!!", ""],
  ])("%j → %j", (text, slug) => {
    expect(headingSlug(text)).toBe(slug);
  });
});

describe("anchor targets", () => {
  const root = document.createElement("div");
  root.innerHTML =
    "<h1>Intro</h1><h2>Next Steps!</h2><p id=\"^abc\" class=\"vt-block\">block</p><h3>^abc</h3><p id=\"plain\">x</p>";

  test("by slug, by trimmed text, then by id", () => {
    expect(findAnchorTarget(root, "next-steps")?.textContent).toBe("Next Steps!");
    expect(findAnchorTarget(root, "Next Steps!")?.textContent).toBe("Next Steps!");
    expect(findAnchorTarget(root, "plain")?.id).toBe("plain");
    expect(findAnchorTarget(root, "missing")).toBeNull();
  });

  test("a heading whose slug equals a block id wins over the block", () => {
    expect(findAnchorTarget(root, "^abc")?.tagName).toBe("H3");
    const blockOnly = document.createElement("div");
    blockOnly.innerHTML = '<h1>Intro</h1><p id="^abc">block</p>';
    expect(findAnchorTarget(blockOnly, "^abc")?.tagName).toBe("P");
  });

  test("decoded names, and the raw text for malformed escapes", () => {
    expect(anchorName("#Next%20Steps")).toBe("Next Steps");
    expect(anchorName("#100%")).toBe("100%");
  });

  test("heading index counts every level in document order", () => {
    expect(headingAt(root, 1)?.textContent).toBe("Next Steps!");
    expect(headingAt(root, 2)?.tagName).toBe("H3");
    expect(headingAt(root, 3)).toBeNull();
    expect(headingAt(root, -1)).toBeNull();
  });
});
