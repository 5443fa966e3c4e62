// The trash: trashed notes with put back and delete permanently, and "Empty trash", each confirmed first.
import { createEffect, createSignal, For, on, Show, type Accessor } from "solid-js";
import { commands, type IpcError, type NoteSummary, type Result } from "@vantorel/core-bindings";
import { t } from "../i18n";
import { fill } from "../i18n/fill";
import { showToast } from "../ui/toasts";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { TrashRow } from "./TrashRow";
import { latestAnswer, listOrEmpty } from "../frame/latestAnswer";

type PendingConfirm = { kind: "purge"; id: string; label: string } | { kind: "empty" } | null;

export function TrashView(props: { refreshCounter: Accessor<number>; onChanged: () => void }) {
  const [notes, setNotes] = createSignal<readonly NoteSummary[]>([]);
  const [reloadCounter, setReloadCounter] = createSignal(0);
  const [pending, setPending] = createSignal<PendingConfirm>(null);
  const load = latestAnswer();
  // The application's refresh counter too: notes trashed elsewhere meanwhile must show, and be counted
  // before "Empty trash" purges them.
  createEffect(on([reloadCounter, props.refreshCounter], () => void load(() => listOrEmpty(() => commands.notesTrash()), setNotes)));

  async function run(call: Promise<Result<null, IpcError>>): Promise<void> {
    const result = await call;
    if (result.status !== "ok") {
      showToast(result.error.message, "error");
      return;
    }
    setReloadCounter((n) => n + 1);
    props.onChanged();
  }

  const confirm = () => {
    const request = pending();
    setPending(null);
    if (request?.kind === "purge") void run(commands.notePurge(request.id));
    else if (request?.kind === "empty") void run(commands.notePurgeAll());
  };

  const dialog = () => {
    const request = pending();
    if (request?.kind === "purge") {
      return { title: t.trash.purgeTitle(), message: fill(t.trash.purgeMessage(), { label: request.label }), confirm: t.trash.purge() };
    }
    return {
      title: t.trash.emptyTitle(),
      message: fill(t.trash.emptyMessage(), { count: notes().length }),
      confirm: t.trash.emptyTrash(),
    };
  };

  return (
    <div class="vt-trash-view flex h-full min-h-0 flex-col bg-surface">
      <header class="flex h-12 shrink-0 items-center gap-3 border-b border-border-subtle px-6">
        <h2 class="vt-trash-heading m-0 text-[15px] font-semibold text-text-primary">{t.trash.title()}</h2>
        <span class="vt-trash-count font-mono text-[12px] text-text-tertiary">{notes().length}</span>
        <div class="flex-1" />
        <Show when={notes().length > 0}>
          <button
            type="button"
            class="vt-empty-trash h-7 rounded-md border border-border-default bg-transparent px-3 text-[12px] font-semibold text-danger hover:bg-surface-tertiary"
            onClick={() => setPending({ kind: "empty" })}
          >
            {t.trash.emptyTrash()}
          </button>
        </Show>
      </header>
      <Show
        when={notes().length > 0}
        fallback={
          <div class="vt-trash-empty flex flex-1 items-center justify-center text-[13px] text-text-tertiary">{t.trash.empty()}</div>
        }
      >
        <ul class="m-0 min-h-0 flex-1 list-none overflow-y-auto p-0">
          <For each={notes()}>
            {(note) => (
              <TrashRow
                note={note}
                onRestore={() => void run(commands.noteRestore(note.id))}
                onPurge={() => setPending({ kind: "purge", id: note.id, label: note.title || note.path })}
              />
            )}
          </For>
        </ul>
      </Show>
      <ConfirmDialog
        open={pending() !== null}
        danger
        title={dialog().title}
        message={dialog().message}
        confirmLabel={dialog().confirm}
        cancelLabel={t.common.cancel()}
        onConfirm={confirm}
        onCancel={() => setPending(null)}
      />
    </div>
  );
}
