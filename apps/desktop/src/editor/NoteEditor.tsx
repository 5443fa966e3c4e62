// The note editor as a component: mounts the editor and follows its reactive inputs.
import { createEffect, on, onCleanup, onMount } from "solid-js";
import type { EditorContext } from "./context";
import { createNoteEditor, type NoteEditor as Editor } from "./noteEditor";

export interface NoteEditorProps {
  doc: string;
  isDark: boolean;
  lineNumbers: boolean;
  searchPhrases: Record<string, string>;
  initialCursor?: () => number | null | undefined;
  context: EditorContext;
  /** See the note editor's onChange: the text comes as a function that builds it when called. */
  onChange(text: () => string, changed: boolean): void;
  onSave(): void;
  onWikilinkOpen(target: string): void;
}

export function NoteEditor(props: NoteEditorProps) {
  let container!: HTMLDivElement;
  let editor: Editor | undefined;

  onMount(() => {
    editor = createNoteEditor(container, {
      doc: props.doc,
      isDark: props.isDark,
      lineNumbers: props.lineNumbers,
      searchPhrases: props.searchPhrases,
      initialCursor: props.initialCursor,
      context: props.context,
      onChange: (text, changed) => props.onChange(text, changed),
      onSave: () => props.onSave(),
      onWikilinkOpen: (target) => props.onWikilinkOpen(target),
    });
    createEffect(on(() => props.isDark, (dark) => editor?.setDark(dark), { defer: true }));
    createEffect(on(() => props.lineNumbers, (shown) => editor?.setLineNumbers(shown), { defer: true }));
    createEffect(on(() => props.searchPhrases, (phrases) => editor?.setSearchPhrases(phrases), { defer: true }));
    createEffect(on(() => props.doc, (doc) => editor?.setDoc(doc), { defer: true }));
  });

  onCleanup(() => {
    editor?.destroy();
    editor = undefined;
  });

  return <div ref={container} class="w-full" style={{ background: "var(--color-surface)" }} />;
}
