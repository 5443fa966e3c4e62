// Incremental reveal: a list builds its items 120 at a time, the next step once a sentinel after the
// last item comes within 800 px of the list's scroll container's viewport.
import { createEffect, createSignal, on, onCleanup, onMount, type Accessor } from "solid-js";

export const REVEAL_STEP = 120;
const REVEAL_MARGIN = "800px";

export interface Reveal {
  readonly count: Accessor<number>;
  readonly setContainer: (element: HTMLElement) => void;
  readonly setSentinel: (element: HTMLElement) => void;
}

/** The count belongs to the list and is not reset when its items change. */
export function createReveal(total: Accessor<number>): Reveal {
  const [count, setCount] = createSignal(REVEAL_STEP);
  let container: HTMLElement | undefined;
  let sentinel: HTMLElement | undefined;
  let observer: IntersectionObserver | undefined;

  onMount(() => {
    if (!sentinel || typeof IntersectionObserver === "undefined") return;
    observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting) && count() < total()) setCount((n) => n + REVEAL_STEP);
      },
      { root: container ?? null, rootMargin: REVEAL_MARGIN },
    );
    observer.observe(sentinel);
  });
  // Observing afresh reports the sentinel's state again: one still in range after a step brings the next,
  // and one in range when more items arrive (the whole list after its first page) brings them.
  createEffect(
    on(
      [count, total],
      () => {
        if (!observer || !sentinel) return;
        observer.unobserve(sentinel);
        observer.observe(sentinel);
      },
      { defer: true },
    ),
  );
  onCleanup(() => observer?.disconnect());

  return {
    count,
    setContainer: (element) => (container = element),
    setSentinel: (element) => (sentinel = element),
  };
}
