// A backlinking or related note in the inspector: opens on click, the note menu without the star entry.
import { Show } from "solid-js";
import type { NoteSummary } from "@vantorel/core-bindings";
import { t } from "../i18n";
import { openNote } from "../app/route";
import { openContextMenu } from "../ui/contextMenu";
import { noteMenuEntries } from "../actions/noteMenus";

export function InspectorNoteEntry(props: { note: NoteSummary }) {
  return (
    <button
      type="button"
      class="vt-inspector-note flex w-full flex-col gap-1 rounded-lg border border-border-subtle bg-transparent px-3 py-2 text-left hover:bg-surface-secondary"
      data-note-id={props.note.id}
      onClick={() => openNote(props.note.id)}
      onContextMenu={(event) => openContextMenu(event, noteMenuEntries(props.note))}
    >
      <span class="vt-inspector-note-title truncate text-[13px] font-medium text-text-primary">
        {props.note.title || t.vault.noTitle()}
      </span>
      <Show when={props.note.excerpt}>
        <span class="line-clamp-2 text-[12px] text-text-tertiary">{props.note.excerpt}</span>
      </Show>
    </button>
  );
}
