// Revealed items in batches of their own containers: the browser skips the style, layout and paint of the
// batches away from the viewport, so a reveal step or a scrolled frame costs the same however many are built.
import { createMemo, For, Index, type JSX } from "solid-js";
import { batchStarts } from "./revealBatches";

/**
 * Items per batch: a step of the reveal fills three; a screen shows one or two, so a step or a scrolled
 * frame lays out and paints a few dozen items rather than the step's 120.
 */
export const RENDER_BATCH = 40;

export function RevealedBatches<T>(props: {
  items: readonly T[];
  count: number;
  batchSize: number;
  /**
   * The height of a batch of `n` items before it has been shown once; afterwards the height it last had
   * when shown counts, also after a change of density or width, until it is shown again.
   */
  estimate: (n: number) => number;
  class: string;
  /** Room around a batch for its items' shadows and focus rings, which its paint containment would clip. */
  bleed: { block: number; inline: number };
  style?: JSX.CSSProperties;
  children: (item: T) => JSX.Element;
}) {
  const shown = () => Math.min(props.count, props.items.length);
  const starts = createMemo(() => batchStarts(shown(), props.batchSize));
  return (
    <Index each={starts()}>
      {(start, index) => {
        const end = createMemo(() => Math.min(start() + props.batchSize, shown()));
        const items = createMemo(() => props.items.slice(start(), end()));
        return (
          <div
            class={`vt-reveal-batch ${props.class}`}
            style={{
              ...props.style,
              // In a flex column: its negative margins neither collapse with its neighbours' nor shrink it.
              flex: "none",
              margin: `-${props.bleed.block}px -${props.bleed.inline}px`,
              padding: `${props.bleed.block}px ${props.bleed.inline}px`,
              // The first batch is on screen when the view opens: nothing to skip there.
              ...(index === 0
                ? {}
                : {
                    "content-visibility": "auto",
                    "contain-intrinsic-height": `auto ${props.estimate(end() - start()) + 2 * props.bleed.block}px`,
                  }),
            }}
          >
            <For each={items()}>{(item) => props.children(item)}</For>
          </div>
        );
      }}
    </Index>
  );
}
