// The vault view: the filtered notes as cards, list, calendar or timeline under its header; Ctrl+R rescans.
import { batch, createEffect, createMemo, createSignal, Match, on, onCleanup, onMount, Switch, type Accessor } from "solid-js";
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
import { REVEAL_STEP } from "./createReveal";
import { keepUnchangedNotes } from "./keptNotes";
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

const NO_NOTES: readonly NoteSummary[] = [];

export function VaultView(props: VaultViewProps) {
  const [notes, setNotes] = createSignal<readonly NoteSummary[]>([]);
  // Whether `notes` is the whole list; before its first answer it holds at most the first page.
  const [whole, setWhole] = createSignal(false);
  // Relative times are measured from the moment the list arrived.
  const [now, setNow] = createSignal(Date.now());
  const show = (list: readonly NoteSummary[], isWhole: boolean) =>
    batch(() => {
      setNow(Date.now());
      setNotes((previous) => keepUnchangedNotes(previous, list));
      if (isWhole) setWhole(true);
    });
  const load = latestAnswer();
  const reload = () => {
    const sort = vaultSort();
    return load(
      (isCurrent) => {
        // Nothing shown yet: the first reveal step's notes come first, as the whole list of a large vault
        // answers far later. Their objects are kept when the whole list comes, so their items stay built.
        if (!whole()) {
          void listOrEmpty(() => commands.notesList(sort, REVEAL_STEP, 0)).then((page) => {
            if (isCurrent() && !whole()) show(page, false);
          });
        }
        return listOrEmpty(() => commands.notesList(sort, 0, 0));
      },
      (list) => show(list, true),
    );
  };
  createEffect(on([vaultSort, props.refreshCounter], () => void reload()));

  const shown = createMemo(() => shownNotes(notes(), vaultFilter()));
  // The cards and the list show the first page's notes as the start of the whole list; the other views and
  // the count wait for the whole list.
  const wholeShown = () => (whole() ? shown() : NO_NOTES);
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
        count={whole() ? shown().length : null}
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
            <CalendarView notes={wholeShown()} onChanged={props.onChanged} />
          </Match>
          <Match when={vaultView() === "timeline"}>
            <TimelineView notes={wholeShown()} now={now()} onChanged={props.onChanged} />
          </Match>
          <Match when={vaultView() === "graph"}>
            <div class="vt-graph-body h-full">
              <GraphView notes={wholeShown()} />
            </div>
          </Match>
          <Match when={vaultView() === "vector"}>
            <div class="vt-vector-body h-full">
              <VectorMapView notes={wholeShown()} />
            </div>
          </Match>
          <Match when={whole() && shown().length === 0}>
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
