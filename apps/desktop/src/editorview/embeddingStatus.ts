// The status bar's embedding indicator: shown while embeddings are pending, "done" for a moment after.
import { createSignal, type Accessor } from "solid-js";

export interface EmbeddingStatus {
  pending: Accessor<number>;
  shown: Accessor<boolean>;
  /** Takes a pending count from embed_status or an "embed://progress" event. */
  take(count: number): void;
  dispose(): void;
}

export function createEmbeddingStatus(hideAfterMs = 1500): EmbeddingStatus {
  const [pending, setPending] = createSignal(0);
  const [shown, setShown] = createSignal(false);
  let hideTimer: ReturnType<typeof setTimeout> | null = null;
  const cancelHide = () => {
    if (hideTimer !== null) clearTimeout(hideTimer);
    hideTimer = null;
  };
  return {
    pending,
    shown,
    take(count) {
      const n = Number.isFinite(count) && count > 0 ? Math.trunc(count) : 0;
      setPending(n);
      if (n > 0) {
        cancelHide();
        setShown(true);
      } else if (shown() && hideTimer === null) {
        hideTimer = setTimeout(() => {
          hideTimer = null;
          setShown(false);
        }, hideAfterMs);
      }
    },
    dispose: cancelHide,
  };
}
