// What the editor route shows when the active tab holds no note: a hint, "New Note" and the templates.
import { For, Show } from "solid-js";
import FileTextIcon from "lucide-solid/icons/file-text";
import PlusIcon from "lucide-solid/icons/plus";
import { fill } from "../i18n/fill";

export interface EmptyEditorProps {
  texts: { emptyTab: string; emptyTabHint: string; newNote: string; fromTemplate: string };
  templates: readonly { name: string }[];
  onNewNote(): void;
  onNewNoteFromTemplate(name: string): void;
}

/** The modifier shown in shortcut hints on this platform. */
export const MOD_LABEL = "Ctrl";

export function EmptyEditor(props: EmptyEditorProps) {
  return (
    <div class="vt-empty-editor flex h-full w-full flex-col items-center justify-center gap-4 bg-surface">
      <FileTextIcon size={48} class="text-text-tertiary opacity-50" />
      <div class="flex flex-col items-center gap-1">
        <span class="vt-empty-title text-[15px] font-semibold text-text-secondary">{props.texts.emptyTab}</span>
        <span class="vt-empty-hint text-[12px] text-text-tertiary">{fill(props.texts.emptyTabHint, { mod: MOD_LABEL })}</span>
      </div>
      <button
        type="button"
        class="vt-empty-new-note flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-[13px] font-semibold text-white"
        onClick={() => props.onNewNote()}
      >
        <PlusIcon size={14} />
        {props.texts.newNote}
      </button>
      <Show when={props.templates.length > 0}>
        <div class="vt-empty-templates flex min-w-[200px] flex-col gap-1">
          <span class="text-[10px] font-semibold tracking-[0.08em] text-text-tertiary">{props.texts.fromTemplate}</span>
          <For each={props.templates}>
            {(template) => (
              <button
                type="button"
                class="vt-empty-template flex items-center gap-2 rounded-md px-2 py-1 text-left text-[13px] text-text-secondary hover:bg-surface-secondary"
                onClick={() => props.onNewNoteFromTemplate(template.name)}
              >
                <FileTextIcon size={14} />
                {template.name}
              </button>
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}
