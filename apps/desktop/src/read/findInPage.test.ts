// Finding in the rendered page: matching, moving with wrap-around, and the counts sent back.
import { afterEach, describe, expect, test } from "vitest";
import {
  createFindController, keptIndex, matchOffsets, SEARCH_CLOSE, SEARCH_COUNT, SEARCH_NEXT, SEARCH_PREV, SEARCH_SET, stepIndex,
} from "./findInPage";

describe("matching", () => {
  test.each([
    ["aaaa", "aa", [0, 2]],
    ["aaa", "aa", [0]],
    ["Hello HELLO hello", "hello", [0, 6, 12]],
    ["ÄÖ äö", "äö", [0, 3]],
    ["abc", "zz", []],
    ["abc", "", []],
  ])("%j for %j", (text, query, offsets) => {
    expect(matchOffsets(text, query)).toEqual(offsets);
  });

  test("moving wraps both ways; nothing to move through gives none", () => {
    expect([stepIndex(0, 1, 2), stepIndex(1, 1, 2), stepIndex(0, -1, 2), stepIndex(0, 1, 0)]).toEqual([1, 0, 1, -1]);
  });

  test("a re-run keeps the index while in range", () => {
    expect([keptIndex(2, 3), keptIndex(3, 3), keptIndex(-1, 3), keptIndex(1, 0)]).toEqual([2, 0, 0, -1]);
  });
});

describe("find controller", () => {
  const counts: Array<{ current: number; total: number }> = [];
  const onCount = (event: Event) => counts.push((event as CustomEvent).detail);
  let stop: (() => void) | null = null;

  function mount(html: string) {
    const root = document.createElement("div");
    root.innerHTML = html;
    document.body.append(root);
    const controller = createFindController(root);
    stop = controller.register();
    document.addEventListener(SEARCH_COUNT, onCount);
    counts.length = 0;
    return { root, controller };
  }
  const send = (name: string, detail?: unknown) => document.dispatchEvent(new CustomEvent(name, { detail }));

  afterEach(() => {
    stop?.();
    document.removeEventListener(SEARCH_COUNT, onCount);
    document.body.replaceChildren();
  });

  test("counts, next and prev with wrap-around, and no answer without matches", () => {
    mount("<p>aaaa</p>");
    send(SEARCH_SET, { query: "aa" });
    send(SEARCH_NEXT);
    send(SEARCH_NEXT);
    send(SEARCH_PREV);
    send(SEARCH_SET, { query: "zz" });
    send(SEARCH_NEXT);
    send(SEARCH_CLOSE);
    expect(counts).toEqual([
      { current: 1, total: 2 }, { current: 2, total: 2 }, { current: 1, total: 2 }, { current: 2, total: 2 },
      { current: 0, total: 0 },
    ]);
  });

  test("a match never spans two text nodes; case is ignored", () => {
    mount("<p>ab<b>c</b> ABC abc</p>");
    send(SEARCH_SET, { query: "abc" });
    expect(counts).toEqual([{ current: 1, total: 2 }]);
  });

  test("after a render the query runs again, keeping the index or going back to the first", async () => {
    const { root, controller } = mount("<p>x x x</p>");
    send(SEARCH_SET, { query: "x" });
    send(SEARCH_NEXT);
    send(SEARCH_NEXT);
    root.innerHTML = "<p>x x x x</p>";
    controller.refresh();
    await Promise.resolve();
    root.innerHTML = "<p>x</p>";
    controller.refresh();
    await Promise.resolve();
    send(SEARCH_CLOSE);
    controller.refresh();
    await Promise.resolve();
    expect(counts.slice(3)).toEqual([{ current: 3, total: 4 }, { current: 1, total: 1 }]);
  });
});
