// The list: one row per note, revealed 120 rows at a time; its density is marked on the container.
import { For } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { createReveal } from "./createReveal";
import { NoteRow } from "./NoteRow";

export function NoteList(props: { notes: readonly NoteSummary[]; density: Density; now: number; onChanged: () => void }) {
  const reveal = createReveal(() => props.notes.length);
  return (
    <div ref={reveal.setContainer} class="vt-note-list h-full min-h-0 overflow-y-auto" data-density={props.density}>
      <For each={props.notes.slice(0, reveal.count())}>
        {(note) => <NoteRow note={note} density={props.density} now={props.now} onChanged={props.onChanged} />}
      </For>
      <div ref={reveal.setSentinel} class="vt-reveal-sentinel h-px" />
    </div>
  );
}
