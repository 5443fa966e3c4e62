// The row of tabs above the main content: activate, close, reorder, "+" for an empty tab, notes dropped open.
import { createSignal, For, Show } from "solid-js";
import type { NoteSlug } from "@vantorel/core-bindings";
import PlusIcon from "lucide-solid/icons/plus";
import { t } from "../i18n";
import { TabItem } from "./TabItem";
import { tabLabel } from "./tabLabel";
import { activeTabId, closeTab, moveTab, newEmptyTab, openNoteInNewTab, showTab, showVault, tabs } from "../app/route";
import { carriesNoteDrag, readNoteDragPayload } from "../actions/noteDrag";

/** The store names the next active tab; none left means the vault view. */
function closeTabAndMoveOn(tabId: string): void {
  const next = closeTab(tabId);
  if (next) showTab(next);
  else showVault();
}

export function TabBar(props: { slugs: readonly NoteSlug[] }) {
  const [dragged, setDragged] = createSignal<string | null>(null);
  const [noteOver, setNoteOver] = createSignal(false);
  return (
    <Show when={tabs().length > 0}>
      <div
        role="tablist"
        class="vt-tab-bar flex h-9 shrink-0 items-stretch overflow-x-auto overflow-y-hidden border-b bg-surface-secondary"
        classList={{ "vt-note-over bg-surface-tertiary border-accent": noteOver(), "border-border-subtle": !noteOver() }}
        onDragOver={(event) => {
          if (!carriesNoteDrag(event.dataTransfer)) return;
          event.preventDefault();
          if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
          setNoteOver(true);
        }}
        onDragLeave={(event) => {
          // Moving between tabs stays inside the bar.
          const to = event.relatedTarget as Node | null;
          if (!to || !event.currentTarget.contains(to)) setNoteOver(false);
        }}
        onDrop={(event) => {
          if (!carriesNoteDrag(event.dataTransfer)) return;
          event.preventDefault();
          event.stopPropagation();
          setNoteOver(false);
          const note = readNoteDragPayload(event.dataTransfer);
          if (note) openNoteInNewTab(note.id);
        }}
      >
        <For each={tabs()}>
          {(tab) => (
            <TabItem
              tabId={tab.tabId}
              label={tabLabel(tab.noteId, props.slugs)}
              active={tab.tabId === activeTabId()}
              dragging={dragged() === tab.tabId}
              onActivate={() => showTab(tab.tabId)}
              onClose={() => closeTabAndMoveOn(tab.tabId)}
              onDragStart={() => setDragged(tab.tabId)}
              onDragEnd={() => setDragged(null)}
              onDragOverTab={(after) => {
                const id = dragged();
                if (id) moveTab(id, tab.tabId, after);
              }}
            />
          )}
        </For>
        <button
          type="button"
          class="vt-new-tab flex w-9 shrink-0 items-center justify-center border-0 bg-transparent text-text-tertiary hover:bg-surface-tertiary hover:text-text-primary"
          title={t.editor.newTab()}
          aria-label={t.editor.newTab()}
          onClick={newEmptyTab}
        >
          <PlusIcon size={14} />
        </button>
      </div>
    </Show>
  );
}
