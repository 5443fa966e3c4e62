// The list: one row per note, revealed 120 rows at a time; its density is marked on the container.
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { ROW_HEIGHT } from "./densities";
import { createReveal } from "./createReveal";
import { RENDER_BATCH, RevealedBatches } from "./RevealedBatches";
import { NoteRow } from "./NoteRow";

/** Rows draw nothing outside themselves but a focus ring, which the list's edges clip already. */
const ROW_BLEED = { block: 0, inline: 0 };

export function NoteList(props: { notes: readonly NoteSummary[]; density: Density; now: number; onChanged: () => void }) {
  const reveal = createReveal(() => props.notes.length);
  return (
    <div ref={reveal.setContainer} class="vt-note-list h-full min-h-0 overflow-y-auto" data-density={props.density}>
      <div class="flex flex-col">
        <RevealedBatches
          items={props.notes}
          count={reveal.count()}
          batchSize={RENDER_BATCH}
          estimate={(n) => n * ROW_HEIGHT[props.density]}
          bleed={ROW_BLEED}
          class=""
        >
          {(note) => <NoteRow note={note} density={props.density} now={props.now} onChanged={props.onChanged} />}
        </RevealedBatches>
      </div>
      <div ref={reveal.setSentinel} class="vt-reveal-sentinel h-px" />
    </div>
  );
}
