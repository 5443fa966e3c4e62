// The card grid: as many columns as fit at the density's minimum width, revealed 120 cards at a time.
import { For } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { GRID_SIZES } from "./densities";
import { createReveal } from "./createReveal";
import { NoteCard } from "./NoteCard";

export function CardGrid(props: { notes: readonly NoteSummary[]; density: Density; now: number; onChanged: () => void }) {
  const reveal = createReveal(() => props.notes.length);
  const sizes = () => GRID_SIZES[props.density];
  return (
    <div ref={reveal.setContainer} class="vt-card-grid-scroll h-full min-h-0 overflow-y-auto" data-density={props.density}>
      <div
        class="vt-card-grid grid"
        style={{
          gap: `${sizes().gap}px`,
          padding: `${sizes().padding}px`,
          "grid-template-columns": `repeat(auto-fill, minmax(${sizes().minCardWidth}px, 1fr))`,
        }}
      >
        <For each={props.notes.slice(0, reveal.count())}>
          {(note) => <NoteCard note={note} density={props.density} now={props.now} onChanged={props.onChanged} />}
        </For>
      </div>
      <div ref={reveal.setSentinel} class="vt-reveal-sentinel h-px" />
    </div>
  );
}
