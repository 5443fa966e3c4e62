// The right panel beside an open note: its title and path, outline, backlinks and related notes.
import { createEffect, createMemo, createSignal, For, on, Show, type Accessor } from "solid-js";
import { commands, type NoteContent, type NoteSummary } from "@vantorel/core-bindings";
import { t } from "../i18n";
import { extractOutline } from "./outline";
import { OutlineList } from "./OutlineList";
import { InspectorNoteEntry } from "./InspectorNoteEntry";
import { InspectorSection } from "./InspectorSection";
import { createSettledTick } from "./refreshTick";
import { latestAnswer, listOrEmpty } from "./latestAnswer";

const RELATED_LIMIT = 5;

function Divider() {
  return <hr class="m-0 border-0 border-t border-border-subtle" />;
}

export function Inspector(props: { noteId: string | null; refreshCounter: Accessor<number> }) {
  const tick = createSettledTick(props.refreshCounter);
  const [note, setNote] = createSignal<NoteContent | null>(null);
  const [backlinks, setBacklinks] = createSignal<readonly NoteSummary[]>([]);
  const [related, setRelated] = createSignal<readonly NoteSummary[]>([]);
  const loadNote = latestAnswer();
  const loadBacklinks = latestAnswer();
  const loadRelated = latestAnswer();

  createEffect(
    on([() => props.noteId, tick], ([id]) => {
      if (id === null) return;
      void loadNote(async () => {
        try {
          const result = await commands.noteRead(id);
          return result.status === "ok" ? result.data : null;
        } catch {
          return null;
        }
      }, setNote);
      void loadBacklinks(() => listOrEmpty(() => commands.noteBacklinks(id)), setBacklinks);
      void loadRelated(() => listOrEmpty(() => commands.noteRelated(id, RELATED_LIMIT)), setRelated);
    }),
  );
  // A different note starts from nothing rather than showing the previous one's panels.
  createEffect(
    on(
      () => props.noteId,
      () => {
        setNote(null);
        setBacklinks([]);
        setRelated([]);
      },
      { defer: true },
    ),
  );

  const outline = createMemo(() => extractOutline(note()?.body ?? ""));

  return (
    <aside class="vt-inspector flex h-full min-h-0 flex-col gap-4 overflow-y-auto border-l border-border-subtle bg-surface p-5">
      <Show
        when={props.noteId !== null}
        fallback={<p class="vt-inspector-no-note m-0 text-[13px] text-text-tertiary">{t.inspector.noNote()}</p>}
      >
        <Show when={note()}>
          {(content) => (
            <div class="vt-inspector-header flex flex-col gap-1">
              <span class="vt-inspector-title text-[14px] font-semibold break-words text-text-primary">
                {content().title || t.vault.noTitle()}
              </span>
              <span class="vt-inspector-path font-mono text-[11px] break-all text-text-tertiary">{content().path}</span>
            </div>
          )}
        </Show>
        <Divider />
        <InspectorSection name="outline" heading={t.inspector.outline()} count={outline().length} emptyText={t.inspector.noOutline()}>
          <OutlineList entries={outline()} />
        </InspectorSection>
        <Divider />
        <InspectorSection
          name="backlinks"
          heading={t.vault.backlinks()}
          count={backlinks().length}
          emptyText={t.vault.noBacklinks()}
        >
          <For each={backlinks()}>{(entry) => <InspectorNoteEntry note={entry} />}</For>
        </InspectorSection>
        <Divider />
        <InspectorSection name="related" heading={t.inspector.related()} count={related().length} emptyText={t.inspector.noRelated()}>
          <For each={related()}>{(entry) => <InspectorNoteEntry note={entry} />}</For>
        </InspectorSection>
      </Show>
    </aside>
  );
}
