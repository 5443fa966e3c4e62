// The palette's behaviour on fake timers and a fake search: debounce, late answers dropped, hints, selection and keys.
import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPaletteModel, SEARCH_DEBOUNCE_MS, type SearchAnswer } from "./paletteModel";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const record = (n: number) => ({ note_id: `id${n}`, note_path: `n${n}.md`, title: `Note ${n}`, snippet: "" });
const ok = (...numbers: number[]): SearchAnswer => ({ status: "ok", data: numbers.map(record) });

function setup(answer: (query: string) => Promise<SearchAnswer> = async () => ok()) {
  const [open, setOpen] = createSignal(true);
  const search = vi.fn((query: string, _limit: number) => answer(query));
  const close = vi.fn(() => setOpen(false));
  const openNote = vi.fn();
  const focusFieldAtEnd = vi.fn();
  let dispose!: () => void;
  const model = createRoot((d) => {
    dispose = d;
    return createPaletteModel({ open, close, search, openNote, focusFieldAtEnd });
  });
  const key = (key: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent("keydown", { key, cancelable: true, ...init });
    model.onWindowKeyDown(event);
    return event;
  };
  const type = async (text: string, gapMs = 30) => {
    for (let i = 1; i <= text.length; i++) {
      model.setFieldText(text.slice(0, i));
      await vi.advanceTimersByTimeAsync(gapMs);
    }
  };
  return { model, open, setOpen, search, close, openNote, focusFieldAtEnd, key, type, dispose: () => dispose() };
}

describe("search palette model", () => {
  let palette: ReturnType<typeof setup> | undefined;
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    palette?.dispose();
    vi.useRealTimers();
  });

  it("sends one search, 120 ms after the last key, with the trimmed text and 50", async () => {
    palette = setup(async () => ok(1, 2));
    await palette.type("  meeting ");
    expect(palette.search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS - 30 - 1);
    expect(palette.search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(palette.search.mock.calls).toEqual([["meeting", 50]]);
    expect(palette.model.rows().map((row) => row.title)).toEqual(["Note 1", "Note 2"]);
  });

  it("shows the hints and sends nothing for a field of blanks", async () => {
    palette = setup();
    await palette.type("   ");
    await vi.advanceTimersByTimeAsync(500);
    expect(palette.search).not.toHaveBeenCalled();
    expect(palette.model.hintMode()).toBe(true);
  });

  it("drops an answer that comes after the query changed again", async () => {
    const pending = new Map<string, ReturnType<typeof deferred<SearchAnswer>>>();
    palette = setup((query) => {
      const answer = deferred<SearchAnswer>();
      pending.set(query, answer);
      return answer.promise;
    });
    palette.model.setFieldText("old");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    palette.model.setFieldText("new");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    expect(palette.search.mock.calls.map((call) => call[0])).toEqual(["old", "new"]);

    pending.get("old")!.resolve(ok(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(palette.model.rows()).toEqual([]);
    expect(palette.model.searching()).toBe(true);

    pending.get("new")!.resolve({ status: "error", error: { message: "unknown sort key: bogus" } });
    await vi.advanceTimersByTimeAsync(0);
    expect(palette.model.error()).toBe("unknown sort key: bogus");
    expect(palette.model.searching()).toBe(false);

    // A blank query settles at once, and the still running search's answer is dropped.
    palette.model.setFieldText("again");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    palette.model.setFieldText("");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    pending.get("again")!.resolve(ok(7));
    await vi.advanceTimersByTimeAsync(0);
    expect(palette.model.rows()).toEqual([]);
    expect(palette.model.error()).toBeNull();
    expect(palette.model.hintMode()).toBe(true);
  });

  it("puts the fourth hint into the field at once and stays open", async () => {
    palette = setup(async () => ok(3));
    for (let i = 0; i < 3; i++) expect(palette.key("ArrowDown").defaultPrevented).toBe(true);
    palette.key("Enter");
    expect(palette.model.fieldText()).toBe("title:");
    expect(palette.model.query()).toBe("title:");
    expect(palette.search.mock.calls).toEqual([["title:", 50]]);
    expect(palette.close).not.toHaveBeenCalled();
    expect(palette.focusFieldAtEnd).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(palette.focusFieldAtEnd).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    expect(palette.search).toHaveBeenCalledTimes(1);
    expect(palette.model.hintMode()).toBe(false);
  });

  it("wraps the selection both ways and resets it when the list shrinks", async () => {
    let answer = ok(1, 2, 3, 4, 5);
    palette = setup(async () => answer);
    palette.key("ArrowUp");
    expect(palette.model.selection()).toBe(9);
    palette.key("ArrowDown");
    expect(palette.model.selection()).toBe(0);

    palette.model.setFieldText("x");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    palette.key("ArrowUp");
    expect(palette.model.selection()).toBe(4);
    answer = ok(1, 2);
    palette.model.setFieldText("xy");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    expect(palette.model.selection()).toBe(0);

    palette.key("ArrowDown");
    palette.key("Enter");
    expect(palette.close).toHaveBeenCalledTimes(1);
    expect(palette.openNote).toHaveBeenCalledWith({ id: "id2", path: "n2.md", title: "Note 2", snippet: "" });
  });

  it("does nothing on Enter without rows, and leaves keys to a composing input method", async () => {
    palette = setup(async () => ok());
    palette.model.setFieldText("nothing");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    palette.key("Enter");
    expect(palette.close).not.toHaveBeenCalled();
    expect(palette.openNote).not.toHaveBeenCalled();

    for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
      expect(palette.key("Escape", init).defaultPrevented).toBe(false);
      expect(palette.key("ArrowDown", init).defaultPrevented).toBe(false);
    }
    expect(palette.open()).toBe(true);
    palette.key("Escape");
    expect(palette.open()).toBe(false);
  });

  it("while closed only keeps Mod+K from the page, and selects the first row at each opening", async () => {
    palette = setup(async () => ok(1, 2, 3));
    palette.model.setFieldText("note");
    await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    palette.key("ArrowDown");
    palette.setOpen(false);
    expect(palette.key("k", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(palette.key("K", { metaKey: true, shiftKey: true }).defaultPrevented).toBe(true);
    expect(palette.key("k").defaultPrevented).toBe(false);
    expect(palette.key("ArrowDown").defaultPrevented).toBe(false);
    expect(palette.key("Escape").defaultPrevented).toBe(false);
    expect(palette.model.selection()).toBe(1);

    palette.setOpen(true);
    expect(palette.model.selection()).toBe(0);
    expect(palette.model.fieldText()).toBe("note");
    expect(palette.model.rows()).toHaveLength(3);
  });
});
