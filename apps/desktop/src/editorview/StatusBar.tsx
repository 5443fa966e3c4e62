// The editor view's bottom bar: the embedding status on the left, the text statistics on the right.
import { createEffect, createMemo, createSignal, on, onCleanup, Show } from "solid-js";
import { fill } from "../i18n/fill";
import { textStats } from "./textStats";
import type { EmbeddingStatus } from "./embeddingStatus";

/**
 * A value that follows `source` once it has rested for `delayMs`; the first value that `takeAtOnce`
 * accepts is taken at once.
 */
export function createSettled<T>(source: () => T, initial: T, takeAtOnce: (value: T) => boolean, delayMs = 200): () => T {
  const [settled, setSettled] = createSignal(initial);
  let tookFirst = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  createEffect(
    on(source, (value) => {
      cancel();
      if (!tookFirst && takeAtOnce(value)) {
        tookFirst = true;
        setSettled(() => value);
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        setSettled(() => value);
      }, delayMs);
    }),
  );
  onCleanup(cancel);
  return settled;
}

export interface StatusBarProps {
  /** Moves whenever the text changes; the text is read only once it has rested. */
  version: number;
  text: () => string;
  embedding: EmbeddingStatus;
  texts: { stats: string; embedding: string; embedDone: string };
}

export function StatusBar(props: StatusBarProps) {
  // The first non-empty text (the loaded note) is counted at once, later ones after a pause in typing.
  const settled = createSettled(() => props.version, -1, () => props.text() !== "");
  const stats = createMemo(() => {
    settled();
    return textStats(props.text());
  });
  const working = () => props.embedding.pending() > 0;
  return (
    <div class="vt-status-bar flex h-6 shrink-0 items-center justify-between border-t border-border-subtle bg-surface-secondary px-4 text-[11px] text-text-tertiary">
      <div class="vt-embedding-status flex items-center gap-1.5">
        <Show when={props.embedding.shown()}>
          <span
            class="vt-embedding-dot inline-block h-1.5 w-1.5 rounded-full"
            classList={{ "animate-pulse": working() }}
            style={{ background: working() ? "var(--color-accent)" : "var(--color-success, #16a34a)" }}
          />
          <span class="vt-embedding-text">{working() ? fill(props.texts.embedding, { n: props.embedding.pending() }) : props.texts.embedDone}</span>
        </Show>
      </div>
      <span class="vt-text-stats">{fill(props.texts.stats, stats())}</span>
    </div>
  );
}
