// The diagram pass: mermaid blocks of a rendered page drawn as SVG, the library loaded lazily
// and only when a page holds such a block.

/** The part of the mermaid module this pass uses. */
export interface MermaidApi {
  initialize(config: Record<string, unknown>): void;
  render(id: string, text: string): Promise<{ svg: string }>;
}

export type MermaidLoader = () => Promise<MermaidApi>;

const defaultLoader: MermaidLoader = async () => (await import("./mermaidModule")).default as unknown as MermaidApi;

let loading: Promise<MermaidApi> | null = null;
let diagramCounter = 0;

// Loaded at most once per run; a failed load stays failed, so diagrams stay code for the run.
function loadOnce(loader: MermaidLoader): Promise<MermaidApi> {
  loading ??= loader();
  return loading;
}

/** Dark when the root element has "dark", light with "light", else as the system prefers. */
export function documentIsDark(): boolean {
  const root = document.documentElement.classList;
  if (root.contains("dark")) return true;
  if (root.contains("light")) return false;
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

export const MERMAID_ERROR_TEXT = "Mermaid: 構文エラー";

/**
 * Replaces every not yet drawn `pre > code.language-mermaid` under `root` by div.vt-mermaid with
 * the diagram, or by div.vt-mermaid-error when it does not parse. Blocks are drawn one after the
 * other, each marked first so a second run of the pass skips them.
 */
export async function drawDiagrams(
  root: ParentNode,
  options: { load?: MermaidLoader; isDark?: () => boolean } = {},
): Promise<void> {
  const blocks = [...root.querySelectorAll("pre > code.language-mermaid")]
    .map((code) => code.parentElement!)
    .filter((pre) => !pre.hasAttribute("data-vt-mermaid"));
  if (blocks.length === 0) return;
  let mermaid: MermaidApi;
  try {
    mermaid = await loadOnce(options.load ?? defaultLoader);
  } catch {
    return;
  }
  mermaid.initialize({
    startOnLoad: false,
    theme: (options.isDark ?? documentIsDark)() ? "dark" : "default",
    securityLevel: "strict",
    fontFamily: "var(--font-sans, sans-serif)",
  });
  for (const pre of blocks) {
    if (pre.hasAttribute("data-vt-mermaid")) continue;
    pre.setAttribute("data-vt-mermaid", "");
    const text = (pre.querySelector("code")?.textContent ?? "").trim();
    const drawn = document.createElement("div");
    const id = `vt-mermaid-${diagramCounter++}`;
    try {
      const { svg } = await mermaid.render(id, text);
      drawn.className = "vt-mermaid";
      drawn.innerHTML = svg;
    } catch {
      // mermaid leaves its scratch element (its error graphic) at the end of the body on failure.
      document.getElementById(`d${id}`)?.remove();
      drawn.className = "vt-mermaid-error";
      drawn.textContent = MERMAID_ERROR_TEXT;
    }
    pre.replaceWith(drawn);
  }
}

/** Test seam: forgets the loaded module so a test can load another. */
export function resetDiagramModuleForTests(): void {
  loading = null;
}
