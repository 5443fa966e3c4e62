// The vault view: the filtered notes as cards, list, calendar or timeline under its header; Ctrl+R rescans.
import { createEffect, createMemo, createSignal, Match, on, onCleanup, onMount, Switch, type Accessor } from "solid-js";
import { commands, type NoteSummary, type TemplateDto } from "@vantorel/core-bindings";
import { setVaultSort, setVaultView, vaultDensity, vaultFilter, vaultSort, vaultView } from "../app/vaultPrefs";
import { isUnderLockedFolder } from "../app/locks";
import { latestAnswer, listOrEmpty } from "../frame/latestAnswer";
import { t } from "../i18n";
import { filterTitle, shownNotes } from "./shownNotes";
import { guardedRescan, isRescanKey } from "./rescan";
import { VaultHeader } from "./VaultHeader";
import { CardGrid } from "./CardGrid";
import { NoteList } from "./NoteList";
import { CalendarView } from "./CalendarView";
import { TimelineView } from "./TimelineView";
import { EmptyState } from "./EmptyState";
import { GraphView } from "../graph/GraphView";
import { VectorMapView } from "../graph/VectorMapView";

export interface VaultViewProps {
  refreshCounter: Accessor<number>;
  /** Bumps the application's refresh counter after a change made here. */
  onChanged: () => void;
  onNewNote?: () => void;
  templates: readonly TemplateDto[];
  onNewFromTemplate: (name: string) => void;
}

export function VaultView(props: VaultViewProps) {
  const [notes, setNotes] = createSignal<readonly NoteSummary[]>([]);
  // Relative times are measured from the moment the list arrived.
  const [now, setNow] = createSignal(Date.now());
  const load = latestAnswer();
  const reload = () =>
    load(
      () => listOrEmpty(() => commands.notesList(vaultSort(), 0, 0)),
      (list) => {
        setNow(Date.now());
        setNotes(list);
      },
    );
  createEffect(on([vaultSort, props.refreshCounter], () => void reload()));

  const shown = createMemo(() => shownNotes(notes(), vaultFilter()));
  const folder = () => vaultFilter().folder;
  const title = () => filterTitle(vaultFilter(), { starred: t.sidebar.starred(), allNotes: t.vault.filterTitle() });

  const rescan = guardedRescan(async () => {
    await commands.notesScan();
    await reload();
    props.onChanged();
  });
  const onKeyDown = (event: KeyboardEvent) => {
    if (!isRescanKey(event)) return;
    event.preventDefault();
    void rescan();
  };
  onMount(() => window.addEventListener("keydown", onKeyDown));
  onCleanup(() => window.removeEventListener("keydown", onKeyDown));

  return (
    <div class="vt-vault-view flex h-full min-h-0 flex-col bg-surface" data-view={vaultView()}>
      <VaultHeader
        title={title()}
        locked={folder() !== null && isUnderLockedFolder(folder()!)}
        count={shown().length}
        view={vaultView()}
        sort={vaultSort()}
        templates={props.templates}
        onNewNote={props.onNewNote}
        onNewFromTemplate={props.onNewFromTemplate}
        onView={setVaultView}
        onSort={setVaultSort}
      />
      <div class="vt-vault-body relative min-h-0 flex-1">
        <Switch>
          <Match when={vaultView() === "calendar"}>
            <CalendarView notes={shown()} onChanged={props.onChanged} />
          </Match>
          <Match when={vaultView() === "timeline"}>
            <TimelineView notes={shown()} now={now()} onChanged={props.onChanged} />
          </Match>
          <Match when={vaultView() === "graph"}>
            <div class="vt-graph-body h-full">
              <GraphView notes={shown()} />
            </div>
          </Match>
          <Match when={vaultView() === "vector"}>
            <div class="vt-vector-body h-full">
              <VectorMapView notes={shown()} />
            </div>
          </Match>
          <Match when={shown().length === 0}>
            <EmptyState />
          </Match>
          <Match when={vaultView() === "list"}>
            <NoteList notes={shown()} density={vaultDensity()} now={now()} onChanged={props.onChanged} />
          </Match>
          <Match when={vaultView() === "card"}>
            <CardGrid notes={shown()} density={vaultDensity()} now={now()} onChanged={props.onChanged} />
          </Match>
        </Switch>
      </div>
    </div>
  );
}
