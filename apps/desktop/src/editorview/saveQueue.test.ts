// The autosave over a fake note_write: one write at a time, the last text wins, flushes wait.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSaveQueue, type WriteOutcome } from "./saveQueue";

/** A note_write whose calls stay open until the test settles them. */
function fakeWrite() {
  const calls: { body: string; settle(outcome?: WriteOutcome): void }[] = [];
  let open = 0;
  let maxOpen = 0;
  const write = (body: string) =>
    new Promise<WriteOutcome>((resolve) => {
      open += 1;
      maxOpen = Math.max(maxOpen, open);
      calls.push({
        body,
        settle: (outcome = { ok: true }) => {
          open -= 1;
          resolve(outcome);
        },
      });
    });
  return { write, calls, maxOpen: () => maxOpen, last: () => calls[calls.length - 1] };
}

function setup() {
  const disk = fakeWrite();
  const errors: (string | null)[] = [];
  const saved = vi.fn();
  const queue = createSaveQueue({ write: disk.write, onSaved: saved, onError: (e) => errors.push(e), fallbackError: "Failed to save." });
  queue.adopt("start");
  return { disk, errors, saved, queue };
}

const settleMicrotasks = () => vi.advanceTimersByTimeAsync(0);

describe("save queue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("writes once, 500 ms after the last edit", async () => {
    const { disk, queue } = setup();
    for (let i = 1; i <= 10; i++) {
      queue.edit("x".repeat(i), true);
      await vi.advanceTimersByTimeAsync(400);
    }
    expect(disk.calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(disk.calls.map((c) => c.body)).toEqual(["xxxxxxxxxx"]);
    disk.last().settle();
    await settleMicrotasks();
    expect(queue.dirty()).toBe(false);
  });

  it("edits during a write lead to exactly one more write of the last text, never two at once", async () => {
    const { disk, queue, saved } = setup();
    queue.edit("one", true);
    await vi.advanceTimersByTimeAsync(500);
    queue.edit("two", true);
    queue.edit("three", true);
    const saving = queue.save(); // Mod-s while the first write runs
    await vi.advanceTimersByTimeAsync(500);
    expect(disk.calls).toHaveLength(1);
    disk.calls[0].settle();
    await settleMicrotasks();
    expect(disk.calls.map((c) => c.body)).toEqual(["one", "three"]);
    disk.calls[1].settle();
    await expect(saving).resolves.toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(disk.calls).toHaveLength(2);
    expect(disk.maxOpen()).toBe(1);
    expect(saved).toHaveBeenCalledTimes(2);
    expect(queue.dirty()).toBe(false);
  });

  it("text handed over as a function is built once, when written, and an edit during the write is written after it", async () => {
    const { disk, queue } = setup();
    const reads: string[] = [];
    const lazy = (body: string) => () => (reads.push(body), body);
    queue.edit(lazy("one"), true);
    queue.edit(lazy("two"), true);
    expect(reads).toEqual([]);
    await vi.advanceTimersByTimeAsync(500);
    expect(reads).toEqual(["two"]);
    queue.edit(lazy("three"), true);
    disk.last().settle();
    await settleMicrotasks();
    expect(disk.calls.map((c) => c.body)).toEqual(["two", "three"]);
    expect(queue.text()).toBe("three");
    disk.last().settle();
    await settleMicrotasks();
    expect(reads).toEqual(["two", "three"]);
    expect(queue.dirty()).toBe(false);
  });

  it("Mod-s during a write of unchanged text waits and writes nothing more", async () => {
    const { disk, queue } = setup();
    queue.edit("a", true);
    const first = queue.save();
    const second = queue.save();
    disk.calls[0].settle();
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(true);
    expect(disk.calls).toHaveLength(1);
    // Without changes Mod-s still writes the text again.
    void queue.save();
    expect(disk.calls.map((c) => c.body)).toEqual(["a", "a"]);
  });

  it("a flush (the view ending) writes at once and waits for the write", async () => {
    const { disk, queue } = setup();
    queue.edit("typed", true);
    await vi.advanceTimersByTimeAsync(200);
    let done = false;
    const flushed = queue.flush().then((ok) => (done = ok));
    expect(disk.calls.map((c) => c.body)).toEqual(["typed"]);
    await settleMicrotasks();
    expect(done).toBe(false);
    disk.last().settle();
    await flushed;
    expect(done).toBe(true);
    // The cancelled timer writes nothing later.
    await vi.advanceTimersByTimeAsync(1000);
    expect(disk.calls).toHaveLength(1);
  });

  it("a flush with nothing unsaved writes nothing", async () => {
    const { disk, queue } = setup();
    await expect(queue.flush()).resolves.toBe(true);
    expect(disk.calls).toHaveLength(0);
  });

  it("a failed write keeps the text dirty, reports the message, and the next flush writes it", async () => {
    const { disk, queue, errors } = setup();
    queue.edit("lost?", true);
    const flushed = queue.flush();
    disk.last().settle({ ok: false, message: "" });
    await expect(flushed).resolves.toBe(false);
    expect(queue.dirty()).toBe(true);
    expect(queue.lastError()).toBe("Failed to save.");
    expect(errors).toEqual([null, "Failed to save."]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(disk.calls).toHaveLength(1); // no retry on its own
    const again = queue.flush();
    disk.last().settle({ ok: false, message: "Is a directory" });
    await again;
    expect(queue.lastError()).toBe("Is a directory");
    expect(disk.calls.map((c) => c.body)).toEqual(["lost?", "lost?"]);
  });

  it("text read from disk replaces only a clean text with no write running", async () => {
    const { disk, queue } = setup();
    expect(queue.adopt("outside")).toBe(true);
    expect(queue.text()).toBe("outside");
    queue.edit("mine", true);
    expect(queue.adopt("outside 2")).toBe(false);
    expect(queue.text()).toBe("mine");
    void queue.flush();
    queue.edit("mine", false); // the editor echoing the same text
    expect(queue.adopt("outside 3")).toBe(false); // still writing
    disk.last().settle();
    await settleMicrotasks();
    expect(queue.adopt("outside 4")).toBe(true);
  });
});
