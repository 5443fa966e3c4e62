// Stand-in panes for screens that are still to come: the editor and the empty editor.
import type { JSX } from "solid-js";

function Pane(props: { name: string; children?: JSX.Element }) {
  return (
    <div class={`vt-pane vt-pane-${props.name} flex h-full w-full flex-col items-center justify-center gap-2 bg-surface text-text-tertiary`} data-pane={props.name}>
      {props.children}
    </div>
  );
}

export function EditorPane(props: { noteId: string }) {
  return <Pane name="editor">{<span class="font-mono text-[12px]" data-note-id={props.noteId} />}</Pane>;
}

export function EmptyEditorPane() {
  return <Pane name="empty-editor" />;
}
