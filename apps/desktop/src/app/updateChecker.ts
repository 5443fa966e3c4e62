// The update checker: looks for a newer version at start, every six hours and on focus, downloads it under a progress toast and offers a restart.
import { t } from "../i18n";
import { fill } from "../i18n/fill";
import { removeToast, showToast, updateToast } from "../ui/toasts";

export const UPDATE_CHECK_PERIOD_MS = 360 * 60 * 1000;

/** A progress message of a download, as the updater sends it. */
export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** A newer version the updater found; its package is fetched and installed through it. */
export interface FoundUpdate {
  readonly version: string;
  /** Fetches the package; rejects when the transfer fails or the package does not verify. */
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  /** Installs the downloaded package. */
  install(): Promise<void>;
}

/** What the checker needs of the updater and process plug-ins. */
export interface UpdaterPort {
  /** Null when no newer version is available. */
  check(): Promise<FoundUpdate | null>;
  restart(): Promise<void>;
}

/** The percentage shown while a package downloads, or null while its size is unknown. */
export function downloadPercent(received: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.floor((received / total) * 100));
}

/**
 * Starts checking: once now, then every six hours and whenever the window gains the
 * focus. Returns the stop function (timer and focus listener gone).
 */
export function startUpdateChecker(updater: UpdaterPort, focusTarget: EventTarget = window): () => void {
  let inFlight = false;
  // Set once an update is downloaded: this page then never checks again.
  let downloaded = false;

  const check = async () => {
    if (inFlight || downloaded) return;
    inFlight = true;
    let toastId: number | null = null;
    try {
      const update = await updater.check();
      if (!update) return;
      const version = update.version;
      toastId = showToast(t.updater.downloading(), "info", { durationMs: 0 });
      const progressToast = toastId;
      let total = 0;
      let received = 0;
      await update.download((message) => {
        if (message.event === "Started") {
          total = message.data?.contentLength ?? 0;
          received = 0;
        } else if (message.event === "Progress") {
          received += message.data.chunkLength;
          const percent = downloadPercent(received, total);
          if (percent !== null) {
            updateToast(progressToast, { message: fill(t.updater.downloadingProgress(), { progress: percent }) });
          }
        }
      });
      downloaded = true;
      updateToast(progressToast, {
        kind: "success",
        message: fill(t.updater.ready(), { version }),
        actions: [{ label: t.updater.restartNow(), onClick: () => installAndRestart(update, updater) }],
      });
    } catch {
      // Checks and downloads fail quietly; a later check tries again.
      if (toastId !== null) removeToast(toastId);
    } finally {
      inFlight = false;
    }
  };

  void check();
  const timer = setInterval(() => void check(), UPDATE_CHECK_PERIOD_MS);
  const onFocus = () => void check();
  focusTarget.addEventListener("focus", onFocus);
  return () => {
    clearInterval(timer);
    focusTarget.removeEventListener("focus", onFocus);
  };
}

async function installAndRestart(update: FoundUpdate, updater: UpdaterPort): Promise<void> {
  try {
    await update.install();
  } catch (error) {
    console.error("[updater] install failed", error);
    return;
  }
  try {
    await updater.restart();
  } catch (error) {
    console.error("[updater] restart failed", error);
  }
}
