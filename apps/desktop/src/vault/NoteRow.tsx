// One note as a row of the list and the timeline: title line with folder, excerpt and tags, time on the right.
import { For, Show } from "solid-js";
import FolderIcon from "lucide-solid/icons/folder";
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { isNoteHidden } from "../app/locks";
import { t } from "../i18n";
import { ROW_PADDING } from "./densities";
import { noteFolder } from "./shownNotes";
import { noteItemHandlers } from "./noteItem";
import { LockBadge } from "./LockBadge";
import { NoteTime } from "./NoteTime";
import { stampedIcon } from "./stampedIcon";

const MAX_ROW_TAGS = 6;
const folderIconCopy = stampedIcon(FolderIcon, { size: 11, class: "shrink-0" });

export function NoteRow(props: { note: NoteSummary; density: Density; now: number; onChanged: () => void }) {
  const folderIcon = folderIconCopy();
  // Named rather than spread: a spread makes every attribute of the row a tracked one.
  const handlers = noteItemHandlers(() => props.note, props.onChanged);
  return (
    <button
      type="button"
      class="vt-note-row flex w-full items-center gap-4 border-0 border-b border-solid border-border-subtle bg-transparent text-left text-text-primary hover:bg-surface-secondary"
      style={{ padding: ROW_PADDING[props.density] }}
      data-note-id={props.note.id}
      draggable={true}
      onClick={handlers.onClick}
      onContextMenu={handlers.onContextMenu}
      onDragStart={handlers.onDragStart}
    >
      <div class="flex min-w-0 flex-1 flex-col gap-1">
        <div class="flex min-w-0 items-center gap-1.5">
          <Show when={isNoteHidden(props.note.id, props.note.path)}>
            <LockBadge />
          </Show>
          <Show when={props.note.starred}>
            <span class="vt-note-star shrink-0 text-[13px] text-[#eab308]">★</span>
          </Show>
          <span class="vt-note-title truncate text-[13px] font-medium">{props.note.title || t.vault.noTitle()}</span>
          <span class="vt-note-folder ml-2 inline-flex min-w-0 shrink items-center gap-1 text-[11px] text-text-tertiary" title={noteFolder(props.note.path)}>
            {folderIcon}
            <span class="truncate">{noteFolder(props.note.path)}</span>
          </span>
        </div>
        <Show when={props.density !== "compact"}>
          <Show when={props.note.excerpt}>
            <span class="vt-note-excerpt truncate text-[12px] text-text-secondary">{props.note.excerpt}</span>
          </Show>
          <Show when={props.note.tags.length > 0}>
            <div class="flex min-w-0 flex-wrap gap-1">
              <For each={props.note.tags.slice(0, MAX_ROW_TAGS)}>
                {(tag) => (
                  <span class="vt-note-tag rounded bg-surface-tertiary px-1.5 font-mono text-[11px] text-text-secondary">#{tag}</span>
                )}
              </For>
            </div>
          </Show>
        </Show>
      </div>
      <div class="flex shrink-0 items-center gap-2 text-[11px] text-text-tertiary">
        <NoteTime note={props.note} now={props.now} />
      </div>
    </button>
  );
}
