// One note as a card: cover, title line, excerpt, and a footer with folder, first tag, time and backlinks.
import { createSignal, Show } from "solid-js";
import FolderIcon from "lucide-solid/icons/folder";
import type { NoteSummary } from "@vantorel/core-bindings";
import type { Density } from "../app/vaultPrefs";
import { isNoteHidden } from "../app/locks";
import { t } from "../i18n";
import { CARD_SIZES } from "./densities";
import { noteFolder } from "./shownNotes";
import { coverSrc } from "./coverSrc";
import { noteItemHandlers } from "./noteItem";
import { LockBadge } from "./LockBadge";
import { NoteTime } from "./NoteTime";
import { stampedIcon } from "./stampedIcon";

const folderIconCopy = stampedIcon(FolderIcon, { size: 11, class: "shrink-0" });

export function NoteCard(props: { note: NoteSummary; density: Density; now: number; onChanged: () => void }) {
  const sizes = () => CARD_SIZES[props.density];
  const [coverFailed, setCoverFailed] = createSignal(false);
  const cover = () => (coverFailed() ? null : coverSrc(props.note.cover_url, props.note.path));
  const folder = () => noteFolder(props.note.path);
  const folderIcon = folderIconCopy();
  // Named rather than spread: a spread makes every attribute of the card a tracked one.
  const handlers = noteItemHandlers(() => props.note, props.onChanged);
  return (
    <button
      type="button"
      class="vt-note-card flex min-w-0 flex-col rounded-lg border border-border-subtle bg-surface-elevated text-left text-text-primary transition-colors hover:border-border-default"
      style={{ "min-height": `${sizes().minHeight}px` }}
      data-note-id={props.note.id}
      draggable={true}
      onClick={handlers.onClick}
      onContextMenu={handlers.onContextMenu}
      onDragStart={handlers.onDragStart}
    >
      <Show when={cover()}>
        {(src) => (
          <img
            class="vt-note-cover block w-full shrink-0 rounded-t-[7px] object-cover"
            style={{ height: `${sizes().coverHeight}px` }}
            src={src()}
            alt=""
            draggable={false}
            onError={() => setCoverFailed(true)}
          />
        )}
      </Show>
      {/* The card draws its shadow outside itself (vault.css), so its parts clip their own overflow. */}
      <div class="flex min-h-0 flex-1 flex-col overflow-hidden" style={{ padding: `${sizes().padding}px`, gap: `${sizes().gap}px` }}>
        <div class="vt-note-title line-clamp-2 font-semibold leading-snug" style={{ "font-size": `${sizes().titleSize}px` }}>
          <Show when={isNoteHidden(props.note.id, props.note.path)}>
            <span class="mr-1 inline-flex align-[-1px]">
              <LockBadge />
            </span>
          </Show>
          <Show when={props.note.starred}>
            <span class="vt-note-star text-[#eab308]">★ </span>
          </Show>
          {props.note.title || t.vault.noTitle()}
        </div>
        <Show when={sizes().excerptLines > 0 && props.note.excerpt}>
          <p
            class="vt-note-excerpt m-0 overflow-hidden text-text-secondary"
            style={{
              "font-size": `${sizes().excerptSize}px`,
              display: "-webkit-box",
              "-webkit-box-orient": "vertical",
              "-webkit-line-clamp": String(sizes().excerptLines),
              "line-height": "1.5",
            }}
          >
            {props.note.excerpt}
          </p>
        </Show>
        <div class="vt-note-footer mt-auto flex min-w-0 items-center gap-2 text-[11px] text-text-tertiary">
          <span class="vt-note-folder inline-flex min-w-0 items-center gap-1" title={folder()}>
            {folderIcon}
            <span class="truncate">{folder()}</span>
          </span>
          <Show when={props.note.tags.length > 0}>
            <span class="vt-note-tag shrink-0 rounded bg-surface-tertiary px-1.5 font-mono text-[11px] text-text-secondary">
              #{props.note.tags[0]}
            </span>
          </Show>
          <span class="flex-1" />
          <NoteTime note={props.note} now={props.now} />
        </div>
      </div>
    </button>
  );
}
