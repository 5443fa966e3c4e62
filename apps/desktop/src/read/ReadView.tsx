// The read mode of a note: the rendered page kept in step with the body, made interactive by the
// page passes, the embed pass, the click rules, heading seeks and in-note find.
import { createEffect, on, onCleanup, onMount } from "solid-js";
import { commands } from "@vantorel/core-bindings";
import { openUrl } from "@vantorel/ipc";
import { linkName, resolveWikilink, type NoteSlug } from "../app/resolve";
import { refresh } from "../app/stores";
import { markOpenInEdit } from "../app/editorSettings";
import { openNote, showVault } from "../app/route";
import { setFilterTag } from "../app/vaultPrefs";
import { copyText } from "../ui/clipboard";
import { openLinkTarget } from "../editor/openLink";
import { drawDiagrams } from "./diagrams";
import { fillEmbeds } from "./embedPass";
import { createFindController, type FindController } from "./findInPage";
import { addCopyButtons, addFoldChevrons, markTaskStates, numberTaskBoxes } from "./pagePasses";
import { handleReadClick, type ReadClickContext } from "./readClicks";
import { createSafeRenderer } from "./safeRenderer";
import { headingAt, scrollToBlockStart } from "./slugs";
import { taskPositions } from "./tasks";
import { vaultImageUrl } from "./vaultImageUrl";

export const SEEK_LINE = "vantorel:seek-line";

export interface ReadViewProps {
  /** The note text, front matter included. */
  body: string;
  /** The vault's notes as the path list gives them, read at each resolution. */
  noteSlugs: () => readonly NoteSlug[];
  onBodyChange?: (body: string) => void;
  onWikilinkOpen?: (target: string) => void;
}

function sameNotes(a: readonly NoteSlug[], b: readonly NoteSlug[]): boolean {
  return a.length === b.length && a.every((note, i) => note.id === b[i].id && note.path === b[i].path);
}

export function ReadView(props: ReadViewProps) {
  let root!: HTMLDivElement;
  const renderer = createSafeRenderer({ imageUrl: vaultImageUrl });
  let find: FindController | undefined;
  let renderCount = 0;
  let pageBoxes = 0;

  const resolve = (target: string) => resolveWikilink(linkName(target), props.noteSlugs());
  const openWikilink = (target: string) => {
    if (props.onWikilinkOpen) return props.onWikilinkOpen(target);
    void openLinkTarget(target, {
      resolveWikilink: (name) => resolveWikilink(name, props.noteSlugs()) ?? null,
      noteCreate: (title, relativePath) => commands.noteCreate(title, relativePath),
      flush: () => {},
      refresh,
      markOpenInEdit,
      openNote,
    });
  };
  const clicks: ReadClickContext = {
    body: () => props.body,
    tasksAligned: () => pageBoxes === taskPositions(props.body).length,
    get onBodyChange() {
      return props.onBodyChange;
    },
    openWikilink,
    openEmbedTitle: (target) => {
      if (props.onWikilinkOpen) return props.onWikilinkOpen(target);
      const found = resolve(target);
      if (found) openNote(found.id);
    },
    showTag: (tag) => {
      setFilterTag(tag);
      showVault();
    },
    copyText,
    openUrl,
  };

  const render = (body: string) => {
    const run = ++renderCount;
    root.replaceChildren(renderer.page(body));
    find?.refresh();
    queueMicrotask(() => {
      if (run !== renderCount) return;
      addCopyButtons(root);
      pageBoxes = numberTaskBoxes(root);
      markTaskStates(root);
      addFoldChevrons(root);
      void drawDiagrams(root);
    });
    queueMicrotask(() => {
      if (run !== renderCount) return;
      void fillEmbeds(root, {
        noteSlugs: props.noteSlugs,
        noteRead: (id) => commands.noteRead(id),
        render: renderer.embedded,
        isCurrent: () => run === renderCount,
      });
    });
  };

  onMount(() => {
    find = createFindController(root);
    const stopFind = find.register();
    const onClick = (event: MouseEvent) => handleReadClick(event, root, clicks);
    const onSeek = (event: Event) => {
      const index = Number(((event as CustomEvent).detail ?? {}).headingIndex);
      scrollToBlockStart(headingAt(root, index));
    };
    root.addEventListener("click", onClick);
    document.addEventListener(SEEK_LINE, onSeek);
    onCleanup(() => {
      root.removeEventListener("click", onClick);
      document.removeEventListener(SEEK_LINE, onSeek);
      stopFind();
    });
  });

  createEffect(on(() => props.body, render));
  // Embeds resolve against the note list, which can arrive after the first page (a note opened
  // straight in read mode sees an empty list): a page that embeds notes is drawn again with it.
  createEffect(
    on(props.noteSlugs, (slugs, previous) => {
      if (previous && !sameNotes(slugs, previous) && root.querySelector(".vt-transclusion")) render(props.body);
    }),
  );

  return <div ref={root} class="vt-prose vt-read-view" />;
}
