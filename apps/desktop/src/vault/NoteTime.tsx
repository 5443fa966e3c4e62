// The time and backlink part of a card's footer and a row's right side: clock and relative time, then "·", link and count.
import { Show } from "solid-js";
import ClockIcon from "lucide-solid/icons/clock";
import LinkIcon from "lucide-solid/icons/link";
import type { NoteSummary } from "@vantorel/core-bindings";
import { locale } from "../i18n";
import { relativeTimeLabel } from "./relativeTime";
import { stampedIcon } from "./stampedIcon";

const clockIcon = stampedIcon(ClockIcon, { size: 11 });
const linkIcon = stampedIcon(LinkIcon, { size: 11 });

export function NoteTime(props: { note: NoteSummary; now: number }) {
  return (
    <>
      <Show when={props.note.updated_at}>
        <span class="vt-note-time inline-flex shrink-0 items-center gap-1">
          {clockIcon()}
          {relativeTimeLabel(props.note.updated_at, props.now, locale())}
        </span>
      </Show>
      <Show when={props.note.backlink_count > 0}>
        <span aria-hidden="true">·</span>
        <span class="vt-note-backlinks inline-flex shrink-0 items-center gap-1">
          {linkIcon()}
          {props.note.backlink_count}
        </span>
      </Show>
    </>
  );
}
