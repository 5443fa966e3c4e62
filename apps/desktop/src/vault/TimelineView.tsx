// The timeline: notes newest first by update, under sticky date headings, in comfortable rows.
import { createMemo, For } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import { locale, t } from "../i18n";
import { byUpdateNewestFirst, timelineGroups, timelineHeading } from "./timeline";
import { createReveal } from "./createReveal";
import { NoteRow } from "./NoteRow";

export function TimelineView(props: { notes: readonly NoteSummary[]; now: number; onChanged: () => void }) {
  const sorted = createMemo(() => byUpdateNewestFirst(props.notes));
  const reveal = createReveal(() => sorted().length);
  const groups = createMemo(() => timelineGroups(sorted().slice(0, reveal.count())));
  return (
    <div ref={reveal.setContainer} class="vt-timeline h-full min-h-0 overflow-y-auto">
      <For each={groups()}>
        {(group) => (
          <section class="vt-timeline-group" data-date={group.key}>
            <h3 class="vt-timeline-heading sticky top-0 z-10 m-0 border-0 border-b border-solid border-border-subtle bg-surface-secondary px-4 py-1.5 text-[12px] font-semibold text-text-secondary">
              {timelineHeading(group.key, props.now, locale(), { today: t.timeline.today(), yesterday: t.timeline.yesterday() })}
            </h3>
            <For each={group.notes}>
              {(note) => <NoteRow note={note} density="comfortable" now={props.now} onChanged={props.onChanged} />}
            </For>
          </section>
        )}
      </For>
      <div ref={reveal.setSentinel} class="vt-reveal-sentinel h-px" />
    </div>
  );
}
