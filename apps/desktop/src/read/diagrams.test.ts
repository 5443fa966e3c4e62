// The diagram pass over a rendered page, with a stand-in for the mermaid module.
import { beforeEach, describe, expect, test, vi } from "vitest";
import { documentIsDark, drawDiagrams, MERMAID_ERROR_TEXT, resetDiagramModuleForTests, type MermaidApi } from "./diagrams";
import { createMarkdownRenderer } from "./markdown";
import { renderPage } from "./page";

const marked = createMarkdownRenderer();

function page(markdown: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = renderPage(marked, markdown);
  return root;
}

function fakeMermaid(): MermaidApi & { initialize: ReturnType<typeof vi.fn>; render: ReturnType<typeof vi.fn> } {
  return {
    initialize: vi.fn(),
    render: vi.fn(async (id: string, text: string) => {
      if (text.includes("bad")) {
        const scratch = document.createElement("div");
        scratch.id = `d${id}`;
        document.body.append(scratch);
        throw new Error("parse error");
      }
      return { svg: `<svg id="${id}"><text>${text}</text></svg>` };
    }),
  };
}

beforeEach(() => resetDiagramModuleForTests());

describe("diagram pass", () => {
  test("draws each block once, errors in place, the module loaded once", async () => {
    const mermaid = fakeMermaid();
    const load = vi.fn(async () => mermaid);
    const root = page("```mermaid\ngraph TD\n```\n\n```mermaid\nbad\n```\n\n```js\nx\n```");
    await drawDiagrams(root, { load, isDark: () => true });
    await drawDiagrams(root, { load, isDark: () => true });
    expect(load).toHaveBeenCalledTimes(1);
    expect(mermaid.render).toHaveBeenCalledTimes(2);
    expect(mermaid.initialize).toHaveBeenCalledWith({
      startOnLoad: false,
      theme: "dark",
      securityLevel: "strict",
      fontFamily: "var(--font-sans, sans-serif)",
    });
    const [firstId, firstText] = mermaid.render.mock.calls[0];
    expect(firstId).toMatch(/^vt-mermaid-\d+$/);
    expect(firstText).toBe("graph TD");
    expect(Number(mermaid.render.mock.calls[1][0].slice(11))).toBe(Number(firstId.slice(11)) + 1);
    expect(root.querySelector("div.vt-mermaid > svg")).not.toBeNull();
    expect(root.querySelector("div.vt-mermaid-error")!.textContent).toBe(MERMAID_ERROR_TEXT);
    expect(document.body.querySelector("[id^='dvt-mermaid-']")).toBeNull();
    expect(root.querySelector("pre > code.language-js")).not.toBeNull();
  });

  test("a page without diagrams loads nothing; a failed load leaves the code for the run", async () => {
    const load = vi.fn(async (): Promise<MermaidApi> => {
      throw new Error("chunk failed");
    });
    await drawDiagrams(page("no diagrams"), { load });
    expect(load).not.toHaveBeenCalled();
    const root = page("```mermaid\ngraph TD\n```");
    await drawDiagrams(root, { load });
    await drawDiagrams(root, { load });
    expect(load).toHaveBeenCalledTimes(1);
    expect(root.querySelector("pre > code.language-mermaid")).not.toBeNull();
  });

  test("light theme when the document is light", async () => {
    const mermaid = fakeMermaid();
    await drawDiagrams(page("```mermaid\ngraph TD\n```"), { load: async () => mermaid, isDark: () => false });
    expect(mermaid.initialize.mock.calls[0][0].theme).toBe("default");
  });
});

describe("document darkness", () => {
  test.each([
    ["dark", false, true],
    ["light", true, false],
    ["", true, true],
    ["", false, false],
  ])("class %j, system dark %s → %s", (cls, systemDark, expected) => {
    const classes = document.documentElement.classList;
    classes.remove("dark", "light");
    if (cls) classes.add(cls);
    const media = vi.spyOn(window, "matchMedia").mockReturnValue({ matches: systemDark } as MediaQueryList);
    try {
      expect(documentIsDark()).toBe(expected);
    } finally {
      media.mockRestore();
      classes.remove("dark", "light");
    }
  });
});
