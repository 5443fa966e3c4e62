// The inspector's refresh tick: a burst of refreshes gives one new tick, 1.5 s after the last.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot, createSignal } from "solid-js";
import { createSettledTick } from "./refreshTick";

describe("settled refresh tick", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("three quick refreshes move the tick once, 1.5 s after the last; none after disposal", () => {
    const [counter, setCounter] = createSignal(4);
    const { tick, dispose } = createRoot((dispose) => ({ tick: createSettledTick(counter), dispose }));
    expect(tick()).toBe(4);
    for (let i = 0; i < 3; i++) {
      setCounter((n) => n + 1);
      vi.advanceTimersByTime(300);
    }
    vi.advanceTimersByTime(1499 - 300);
    expect(tick()).toBe(4);
    vi.advanceTimersByTime(1);
    expect(tick()).toBe(7);
    setCounter(8);
    dispose();
    vi.advanceTimersByTime(2000);
    expect(tick()).toBe(7);
  });
});
