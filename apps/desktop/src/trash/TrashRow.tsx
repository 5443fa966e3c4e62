// One trashed note: title, path, "Put back" and "Delete permanently".
import type { NoteSummary } from "@vantorel/core-bindings";
import { t } from "../i18n";

const BUTTON =
  "h-7 shrink-0 rounded-md border border-border-default bg-transparent px-2.5 text-[12px] font-medium hover:bg-surface-tertiary";

export function TrashRow(props: { note: NoteSummary; onRestore: () => void; onPurge: () => void }) {
  return (
    <li class="vt-trash-row flex items-center gap-3 border-b border-border-subtle px-6 py-2.5" data-note-id={props.note.id}>
      <div class="flex min-w-0 flex-1 flex-col gap-0.5">
        <span class="vt-trash-title truncate text-[13px] font-medium text-text-primary">{props.note.title || t.vault.noTitle()}</span>
        <span class="vt-trash-path truncate font-mono text-[11px] text-text-tertiary">{props.note.path}</span>
      </div>
      <button type="button" class={`vt-trash-restore ${BUTTON} text-text-primary`} onClick={() => props.onRestore()}>
        {t.trash.restore()}
      </button>
      <button type="button" class={`vt-trash-purge ${BUTTON} text-danger`} onClick={() => props.onPurge()}>
        {t.trash.purge()}
      </button>
    </li>
  );
}
