// In-note find over the rendered page: matches within text nodes, drawn with the Custom Highlight
// API so the page itself never changes, answering the find bar's document events.

export const SEARCH_SET = "vantorel:search-set";
export const SEARCH_NEXT = "vantorel:search-next";
export const SEARCH_PREV = "vantorel:search-prev";
export const SEARCH_CLOSE = "vantorel:search-close";
export const SEARCH_COUNT = "vantorel:search-count";

const HIGHLIGHT_ALL = "vt-search";
const HIGHLIGHT_CURRENT = "vt-search-current";

/** Start offsets of every case-insensitive, non-overlapping occurrence of `query` in `text`. */
export function matchOffsets(text: string, query: string): number[] {
  if (query === "") return [];
  const haystack = text.toLowerCase();
  const needle = query.toLowerCase();
  const out: number[] = [];
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) out.push(at);
  return out;
}

/** The index after moving by `step` with wrap-around; -1 when there is nothing to move through. */
export function stepIndex(index: number, step: 1 | -1, total: number): number {
  if (total === 0) return -1;
  return (((index + step) % total) + total) % total;
}

/** The index kept over a re-run: unchanged while in range, else the first match (or none). */
export function keptIndex(index: number, total: number): number {
  if (total === 0) return -1;
  return index >= 0 && index < total ? index : 0;
}

function textRanges(root: Node, query: string): Range[] {
  const ranges: Range[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (const start of matchOffsets(node.nodeValue ?? "", query)) {
      const range = document.createRange();
      range.setStart(node, start);
      range.setEnd(node, start + query.length);
      ranges.push(range);
    }
  }
  return ranges;
}

interface HighlightRegistry {
  set(name: string, value: unknown): void;
  delete(name: string): void;
}

function highlightApi(): { registry: HighlightRegistry; make: (...ranges: Range[]) => unknown } | null {
  const registry = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS?.highlights;
  const Ctor = (globalThis as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!registry || typeof Ctor !== "function") return null;
  return { registry, make: (...ranges) => new Ctor(...ranges) };
}

export interface FindController {
  /** Adds the document listeners; the returned function removes them and clears the highlights. */
  register(): () => void;
  /** Runs the active query again over the page as it is now. */
  refresh(): void;
}

export function createFindController(root: HTMLElement): FindController {
  let query = "";
  let matches: Range[] = [];
  let current = -1;

  const clearHighlights = () => {
    const api = highlightApi();
    api?.registry.delete(HIGHLIGHT_ALL);
    api?.registry.delete(HIGHLIGHT_CURRENT);
  };

  const show = () => {
    const api = highlightApi();
    if (api) {
      api.registry.set(HIGHLIGHT_ALL, api.make(...matches));
      if (current >= 0) api.registry.set(HIGHLIGHT_CURRENT, api.make(matches[current]));
      else api.registry.delete(HIGHLIGHT_CURRENT);
    }
    const element = current >= 0 ? matches[current].startContainer.parentElement : null;
    element?.scrollIntoView({ behavior: "smooth", block: "center" });
    document.dispatchEvent(
      new CustomEvent(SEARCH_COUNT, { detail: { current: current + 1, total: matches.length } }),
    );
  };

  const run = (keepIndex: boolean) => {
    matches = textRanges(root, query);
    current = keepIndex ? keptIndex(current, matches.length) : matches.length > 0 ? 0 : -1;
    show();
  };

  const onSet = (event: Event) => {
    query = String(((event as CustomEvent).detail ?? {}).query ?? "");
    run(false);
  };
  const move = (step: 1 | -1) => () => {
    if (matches.length === 0) return;
    current = stepIndex(current, step, matches.length);
    show();
  };
  const onClose = () => {
    query = "";
    matches = [];
    current = -1;
    clearHighlights();
  };

  return {
    register() {
      const listeners: Array<[string, (event: Event) => void]> = [
        [SEARCH_SET, onSet],
        [SEARCH_NEXT, move(1)],
        [SEARCH_PREV, move(-1)],
        [SEARCH_CLOSE, onClose],
      ];
      for (const [name, handler] of listeners) document.addEventListener(name, handler);
      return () => {
        for (const [name, handler] of listeners) document.removeEventListener(name, handler);
        clearHighlights();
      };
    },
    refresh() {
      if (query === "") return;
      queueMicrotask(() => {
        if (query !== "") run(true);
      });
    },
  };
}
