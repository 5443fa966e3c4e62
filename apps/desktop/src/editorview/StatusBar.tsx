// The editor view's bottom bar: the embedding status on the left, the text statistics on the right.
import { createEffect, createSignal, on, onCleanup, Show } from "solid-js";
import { fill } from "../i18n/fill";
import { textStats } from "./textStats";
import type { EmbeddingStatus } from "./embeddingStatus";

/** A copy of the text that follows it once it has rested for `delayMs`; the first non-empty text at once. */
export function createSettledText(source: () => string, delayMs = 200): () => string {
  const [settled, setSettled] = createSignal("");
  let tookFirst = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  createEffect(
    on(source, (text) => {
      cancel();
      if (!tookFirst && text !== "") {
        tookFirst = true;
        setSettled(text);
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        setSettled(text);
      }, delayMs);
    }),
  );
  onCleanup(cancel);
  return settled;
}

export interface StatusBarProps {
  text: string;
  embedding: EmbeddingStatus;
  texts: { stats: string; embedding: string; embedDone: string };
}

export function StatusBar(props: StatusBarProps) {
  const settled = createSettledText(() => props.text);
  const stats = () => textStats(settled());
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
