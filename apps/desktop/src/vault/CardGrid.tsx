// The card grid: as many columns as fit at the density's minimum width, revealed 120 cards at a time.
import { createSignal, onCleanup, onMount } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { CARD_SIZES, GRID_SIZES } from "./densities";
import { createReveal } from "./createReveal";
import { gridBatchSize, gridColumns } from "./revealBatches";
import { RENDER_BATCH, RevealedBatches } from "./RevealedBatches";
import { NoteCard } from "./NoteCard";

/** Room for a card's shadow and focus ring outside its batch. */
const CARD_BLEED = { block: 8, inline: 8 };

export function CardGrid(props: { notes: readonly NoteSummary[]; density: Density; now: number; onChanged: () => void }) {
  const reveal = createReveal(() => props.notes.length);
  const sizes = () => GRID_SIZES[props.density];
  // The grid's width, to cut the batches at whole rows.
  const [width, setWidth] = createSignal(0);
  let grid!: HTMLDivElement;
  onMount(() => {
    const observer = new ResizeObserver((entries) => setWidth(entries[entries.length - 1]!.contentRect.width));
    observer.observe(grid);
    onCleanup(() => observer.disconnect());
  });
  const columns = () => gridColumns(width(), sizes().minCardWidth, sizes().gap);
  const rowHeight = () => CARD_SIZES[props.density].minHeight;
  return (
    <div ref={reveal.setContainer} class="vt-card-grid-scroll h-full min-h-0 overflow-y-auto" data-density={props.density}>
      <div
        ref={grid}
        class="vt-card-grid flex flex-col"
        style={{ gap: `${sizes().gap}px`, padding: `${sizes().padding}px` }}
      >
        <RevealedBatches
          items={props.notes}
          count={reveal.count()}
          batchSize={gridBatchSize(RENDER_BATCH, columns())}
          estimate={(n) => {
            const rows = Math.ceil(n / columns());
            return rows * rowHeight() + (rows - 1) * sizes().gap;
          }}
          bleed={CARD_BLEED}
          class="grid"
          style={{
            gap: `${sizes().gap}px`,
            "grid-template-columns": `repeat(auto-fill, minmax(${sizes().minCardWidth}px, 1fr))`,
          }}
        >
          {(note) => <NoteCard note={note} density={props.density} now={props.now} onChanged={props.onChanged} />}
        </RevealedBatches>
      </div>
      <div ref={reveal.setSentinel} class="vt-reveal-sentinel h-px" />
    </div>
  );
}
