// The lists the frame loads for the sidebar and the tab bar: note slugs, folders, tags; again on each refresh.
import { createEffect, createSignal, on, type Accessor } from "solid-js";
import { commands, type NoteSlug, type TagCount } from "@vantorel/core-bindings";
import { latestAnswer, listOrEmpty } from "./latestAnswer";

export interface FrameLists {
  readonly slugs: Accessor<readonly NoteSlug[]>;
  readonly folders: Accessor<readonly string[]>;
  readonly tags: Accessor<readonly TagCount[]>;
}

export function createFrameLists(refreshCounter: Accessor<number>): FrameLists {
  const [slugs, setSlugs] = createSignal<readonly NoteSlug[]>([]);
  const [folders, setFolders] = createSignal<readonly string[]>([]);
  const [tags, setTags] = createSignal<readonly TagCount[]>([]);
  const loadSlugs = latestAnswer();
  const loadFolders = latestAnswer();
  const loadTags = latestAnswer();
  createEffect(
    on(refreshCounter, () => {
      void loadSlugs(() => listOrEmpty(() => commands.notesPaths()), setSlugs);
      void loadFolders(() => listOrEmpty(() => commands.vaultFolders()), setFolders);
      void loadTags(() => listOrEmpty(() => commands.vaultTags()), setTags);
    }),
  );
  return { slugs, folders, tags };
}
