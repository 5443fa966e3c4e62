// The version history panel: the stored versions of one note, the words changed since the selected one, and restoring it.
import { createEffect, createMemo, createSignal, For, on, Show } from "solid-js";
import { commands, type NoteHistoryEntry } from "@vantorel/core-bindings";
import { closeHistoryPanel, historyRequest, type HistoryRequest } from "./historyRequest";
import { diffPartClass, wordDiff } from "./wordDiff";

/** A stored version's time as the platform's default local date and time. */
export const savedAtLabel = (savedAtSecs: number) => new Date(savedAtSecs * 1000).toLocaleString();

async function listVersions(noteId: string): Promise<NoteHistoryEntry[]> {
  try {
    const result = await commands.noteHistoryList(noteId);
    return result.status === "ok" ? result.data : [];
  } catch {
    return [];
  }
}

/** The version's text, or null when it could not be read. */
async function readVersion(entryId: number): Promise<string | null> {
  try {
    const result = await commands.noteHistoryGet(entryId);
    return result.status === "ok" ? result.data : null;
  } catch {
    return null;
  }
}

export function HistoryPanel() {
  const [entries, setEntries] = createSignal<readonly NoteHistoryEntry[] | null>(null);
  const [selected, setSelected] = createSignal<number | null>(null);
  // Only a text that loaded for the selected entry: restoring anything else would overwrite the note.
  const [version, setVersion] = createSignal<{ readonly id: number; readonly text: string } | null>(null);

  function select(request: HistoryRequest, id: number | null): void {
    setSelected(id);
    setVersion(null);
    if (id === null) return;
    void readVersion(id).then((text) => {
      // An answer for an entry no longer selected, or for an earlier request, is dropped.
      if (text === null || historyRequest() !== request || selected() !== id) return;
      setVersion({ id, text });
    });
  }

  createEffect(
    on(historyRequest, (request) => {
      setEntries(null);
      setSelected(null);
      setVersion(null);
      if (!request) return;
      void listVersions(request.noteId).then((list) => {
        if (historyRequest() !== request) return;
        setEntries(list);
        select(request, list[0]?.id ?? null);
      });
    }),
  );

  const parts = createMemo(() => {
    const request = historyRequest();
    const loaded = version();
    return request && loaded ? wordDiff(loaded.text, request.currentBody) : [];
  });

  function restore(request: HistoryRequest): void {
    const loaded = version();
    if (!loaded) return;
    request.onRestore(loaded.text);
    closeHistoryPanel();
  }

  return (
    <Show when={historyRequest()}>
      {(request) => (
        <div
          class="vt-history-backdrop fixed inset-0 z-[2147482000] flex items-center justify-center bg-black/40 backdrop-blur-[2px]"
          onClick={(event) => {
            if (event.target === event.currentTarget) closeHistoryPanel();
          }}
        >
          <div
            class="vt-history-panel flex h-[80vh] w-[min(1000px,90vw)] flex-col overflow-hidden rounded-xl border border-border-subtle bg-surface-elevated font-sans text-text-primary shadow-lg"
            role="dialog"
            aria-modal="true"
            aria-label={request().labels.title}
          >
            <header class="vt-history-header flex h-12 shrink-0 items-center justify-between gap-3 border-b border-border-subtle px-4">
              <h2 class="vt-history-title text-[14px] font-semibold">{request().labels.title}</h2>
              <div class="flex items-center gap-2">
                <button
                  type="button"
                  class="vt-history-restore h-8 rounded-lg border-0 bg-accent px-[14px] text-[12px] font-semibold text-white enabled:hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
                  disabled={version() === null}
                  onClick={() => restore(request())}
                >
                  {request().labels.restore}
                </button>
                <button
                  type="button"
                  class="vt-history-close flex h-8 w-8 items-center justify-center rounded-md text-[14px] text-text-secondary hover:bg-surface-tertiary"
                  aria-label="Close"
                  onClick={closeHistoryPanel}
                >
                  ✕
                </button>
              </div>
            </header>
            <div class="flex min-h-0 flex-1">
              <ul class="vt-history-list m-0 w-56 shrink-0 list-none overflow-y-auto border-r border-border-subtle p-2">
                <Show when={entries()?.length === 0}>
                  <li class="vt-history-empty px-2 py-1.5 text-[12px] text-text-tertiary">{request().labels.empty}</li>
                </Show>
                <For each={entries() ?? []}>
                  {(entry) => (
                    <li>
                      <button
                        type="button"
                        class="vt-history-row block w-full rounded-md px-2 py-1.5 text-left text-[12px] text-text-primary tabular-nums"
                        classList={{
                          "vt-history-row-selected bg-surface-tertiary": selected() === entry.id,
                          "hover:bg-surface-secondary": selected() !== entry.id,
                        }}
                        data-entry-id={entry.id}
                        onClick={() => select(request(), entry.id)}
                      >
                        {savedAtLabel(entry.saved_at)}
                      </button>
                    </li>
                  )}
                </For>
              </ul>
              <section class="flex min-w-0 flex-1 flex-col">
                <div class="vt-history-hint shrink-0 px-4 pb-1 pt-3 text-[11px] text-text-tertiary">{request().labels.compareHint}</div>
                <div class="vt-history-diff min-h-0 flex-1 overflow-auto px-4 pb-4 font-mono text-[13px] leading-relaxed whitespace-pre-wrap break-words">
                  <For each={parts()}>{(part) => <span class={diffPartClass(part.kind)}>{part.text}</span>}</For>
                </div>
              </section>
            </div>
          </div>
        </div>
      )}
    </Show>
  );
}
