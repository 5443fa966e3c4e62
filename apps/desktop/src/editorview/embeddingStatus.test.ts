// The embedding indicator's timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import { createEmbeddingStatus } from "./embeddingStatus";

describe("embedding status", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const status = () => createRoot(() => createEmbeddingStatus());

  it("shows while pending, says done for 1.5 s after reaching 0, then hides", () => {
    const s = status();
    s.take(3);
    expect([s.shown(), s.pending()]).toEqual([true, 3]);
    s.take(0);
    vi.advanceTimersByTime(1499);
    expect([s.shown(), s.pending()]).toEqual([true, 0]);
    vi.advanceTimersByTime(1);
    expect(s.shown()).toBe(false);
  });

  it("never appears when the count is 0 from the start", () => {
    const s = status();
    s.take(0);
    s.take(0);
    vi.advanceTimersByTime(5000);
    expect(s.shown()).toBe(false);
  });

  it("new work cancels the hide; repeated zeros do not restart it", () => {
    const s = status();
    s.take(2);
    s.take(0);
    vi.advanceTimersByTime(1000);
    s.take(1);
    vi.advanceTimersByTime(2000);
    expect(s.shown()).toBe(true);
    s.take(0);
    vi.advanceTimersByTime(1000);
    s.take(0);
    vi.advanceTimersByTime(500);
    expect(s.shown()).toBe(false);
  });

  it("ending the view cancels the hide timer", () => {
    const s = status();
    s.take(1);
    s.take(0);
    s.dispose();
    vi.advanceTimersByTime(5000);
    expect(s.shown()).toBe(true);
  });
});
