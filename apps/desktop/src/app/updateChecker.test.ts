// The update checker on a fake updater: when it checks, its progress toast, the ready toast and its restart.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadPercent, startUpdateChecker, UPDATE_CHECK_PERIOD_MS, type DownloadEvent, type UpdaterPort } from "./updateChecker";
import { removeToast, runToastAction, toasts } from "../ui/toasts";

// A download the test finishes or fails by hand, feeding progress in between.
function pendingDownload() {
  let feed: (event: DownloadEvent) => void = () => {};
  let finish!: () => void;
  let fail!: (error: unknown) => void;
  const download = vi.fn(
    (onEvent: (event: DownloadEvent) => void) =>
      new Promise<void>((resolve, reject) => {
        feed = onEvent;
        finish = resolve;
        fail = reject;
      }),
  );
  return { download, feed: (event: DownloadEvent) => feed(event), finish: () => finish(), fail: (e: unknown) => fail(e) };
}

function fakeUpdater(found: () => Promise<unknown>) {
  const calls: string[] = [];
  const transfer = pendingDownload();
  const install = vi.fn(async () => void calls.push("install"));
  const port: UpdaterPort & { check: ReturnType<typeof vi.fn>; restart: ReturnType<typeof vi.fn> } = {
    check: vi.fn(async () => {
      const answer = await found();
      return answer === null ? null : { version: "9.9.9", download: transfer.download, install };
    }),
    restart: vi.fn(async () => void calls.push("restart")),
  };
  return { port, transfer, install, calls };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
const messages = () => toasts().map((toast) => `${toast.kind}: ${toast.message}`);

describe("update checker", () => {
  let focus: EventTarget;
  let stop: () => void = () => {};

  beforeEach(() => {
    vi.useFakeTimers();
    focus = new EventTarget();
  });
  afterEach(() => {
    stop();
    for (const toast of toasts()) removeToast(toast.id);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("downloads once under a progress toast, then offers the restart and never checks again", async () => {
    const { port, transfer, calls } = fakeUpdater(async () => ({}));
    stop = startUpdateChecker(port, focus);
    await settle();
    expect(port.check).toHaveBeenCalledTimes(1);
    expect(messages()).toEqual(["info: Downloading update…"]);

    transfer.feed({ event: "Started", data: { contentLength: 200 } });
    transfer.feed({ event: "Progress", data: { chunkLength: 51 } });
    expect(messages()).toEqual(["info: Downloading update… 25%"]);

    // Focus and the timer during the download start nothing.
    focus.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_PERIOD_MS);
    expect(port.check).toHaveBeenCalledTimes(1);
    expect(transfer.download).toHaveBeenCalledTimes(1);

    transfer.feed({ event: "Progress", data: { chunkLength: 149 } });
    transfer.feed({ event: "Finished" });
    transfer.finish();
    await settle();
    expect(messages()).toEqual(["success: Update v9.9.9 is ready"]);
    const [ready] = toasts();
    expect(ready.actions.map((action) => action.label)).toEqual(["Restart now"]);

    // Ready: neither focus nor the timer checks again, also once the toast is gone.
    removeToast(ready.id);
    focus.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(2 * UPDATE_CHECK_PERIOD_MS);
    expect(port.check).toHaveBeenCalledTimes(1);

    runToastAction(ready.id, ready.actions[0]);
    await settle();
    expect(calls).toEqual(["install", "restart"]);
  });

  it("shows no percentage while the size is unknown", async () => {
    const { port, transfer } = fakeUpdater(async () => ({}));
    stop = startUpdateChecker(port, focus);
    await settle();
    transfer.feed({ event: "Started", data: { contentLength: null } });
    transfer.feed({ event: "Progress", data: { chunkLength: 4096 } });
    transfer.feed({ event: "Started" });
    transfer.feed({ event: "Progress", data: { chunkLength: 4096 } });
    expect(messages()).toEqual(["info: Downloading update…"]);
  });

  it("removes the progress toast when the download fails, and a later check tries again", async () => {
    const { port, transfer } = fakeUpdater(async () => ({}));
    stop = startUpdateChecker(port, focus);
    await settle();
    transfer.feed({ event: "Started", data: { contentLength: 10 } });
    transfer.feed({ event: "Progress", data: { chunkLength: 10 } });
    transfer.fail("signature verification failed");
    await settle();
    expect(toasts()).toEqual([]);
    focus.dispatchEvent(new Event("focus"));
    await settle();
    expect(port.check).toHaveBeenCalledTimes(2);
  });

  it("shows nothing when there is no update or the check fails, and checks again on focus and by the timer", async () => {
    const answers = [async () => null, async () => Promise.reject(new Error("offline")), async () => null];
    const { port } = fakeUpdater(() => answers[Math.min(port.check.mock.calls.length - 1, 2)]());
    stop = startUpdateChecker(port, focus);
    await settle();
    focus.dispatchEvent(new Event("focus"));
    await settle();
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_PERIOD_MS);
    expect(port.check).toHaveBeenCalledTimes(3);
    expect(toasts()).toEqual([]);

    stop();
    focus.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_PERIOD_MS);
    expect(port.check).toHaveBeenCalledTimes(3);
  });

  it("logs a failed install and does not restart", async () => {
    const { port, transfer, install } = fakeUpdater(async () => ({}));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    install.mockRejectedValueOnce("no permission");
    stop = startUpdateChecker(port, focus);
    await settle();
    transfer.finish();
    await settle();
    const [ready] = toasts();
    runToastAction(ready.id, ready.actions[0]);
    await settle();
    expect(port.restart).not.toHaveBeenCalled();
    expect(logged).toHaveBeenCalledWith("[updater] install failed", "no permission");
    expect(toasts()).toEqual([]);
  });

  it.each([
    [0, 0, null],
    [10, 0, null],
    [0, 200, 0],
    [51, 200, 25],
    [199, 200, 99],
    [300, 200, 100],
  ])("percent of %i received of %i is %s", (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});
