// The vault view's header: title and count, new note with its template menu, the view switcher and the sort menu.
import { Show } from "solid-js";
import PlusIcon from "lucide-solid/icons/plus";
import ChevronDownIcon from "lucide-solid/icons/chevron-down";
import ArrowUpDownIcon from "lucide-solid/icons/arrow-up-down";
import type { NoteSort, TemplateDto } from "@vantorel/core-bindings";
import type { VaultViewKind } from "../app/vaultPrefs";
import { t } from "../i18n";
import { openContextMenu } from "../ui/contextMenu";
import { LockBadge } from "./LockBadge";
import { ViewSwitcher } from "./ViewSwitcher";
import { sortMenuItems } from "./sortMenu";

const SORT_LABELS: Record<NoteSort, () => string> = {
  UpdatedDesc: () => t.vault.sortUpdated(),
  CreatedDesc: () => t.vault.sortCreated(),
  TitleAsc: () => t.vault.sortTitle(),
  WordCountDesc: () => t.vault.sortWordCount(),
};

const isApple = () => /Mac|iPhone|iPad/.test(navigator.platform);

const BUTTON =
  "flex h-7 items-center justify-center gap-1.5 border border-solid border-border-default bg-transparent text-[12px] text-text-primary hover:bg-surface-tertiary";

export interface VaultHeaderProps {
  title: string;
  locked: boolean;
  /** None while the list has not answered. */
  count: number | null;
  view: VaultViewKind;
  sort: NoteSort;
  templates: readonly TemplateDto[];
  onNewNote?: () => void;
  onNewFromTemplate: (name: string) => void;
  onView: (view: VaultViewKind) => void;
  onSort: (sort: NoteSort) => void;
}

export function VaultHeader(props: VaultHeaderProps) {
  const newNoteTip = () => `${t.vault.newNote()} (${isApple() ? "⌘N" : "Ctrl+N"})`;
  return (
    <header class="vt-vault-header flex h-12 shrink-0 items-center gap-3 border-0 border-b border-solid border-border-subtle px-6">
      <h2 class="vt-vault-title m-0 flex min-w-0 items-center gap-1.5 truncate text-[15px] font-semibold text-text-primary">
        <span class="truncate">{props.title}</span>
        <Show when={props.locked}>
          <LockBadge size={13} />
        </Show>
      </h2>
      <span class="vt-vault-count shrink-0 text-[12px] text-text-tertiary">
        {props.count === null ? "" : `${props.count} ${t.vault.notesUnit()}`}
      </span>
      <span class="flex-1" />
      <Show when={props.onNewNote}>
        {(onNewNote) => (
          <div class="flex shrink-0">
            <button
              type="button"
              class={`vt-new-note ${BUTTON} px-2.5 font-medium`}
              classList={{ "rounded-md": props.templates.length === 0, "rounded-l-md": props.templates.length > 0 }}
              title={newNoteTip()}
              onClick={() => onNewNote()()}
            >
              <PlusIcon size={14} />
              {t.vault.newNote()}
            </button>
            <Show when={props.templates.length > 0}>
              <button
                type="button"
                class={`vt-new-from-template ${BUTTON} w-6 rounded-r-md border-l-0`}
                title={t.vault.fromTemplate()}
                aria-label={t.vault.fromTemplate()}
                onClick={(event) =>
                  openContextMenu(
                    event,
                    props.templates.map((template) => ({
                      kind: "item" as const,
                      label: template.name,
                      onSelect: () => props.onNewFromTemplate(template.name),
                    })),
                  )
                }
              >
                <ChevronDownIcon size={12} />
              </button>
            </Show>
          </div>
        )}
      </Show>
      <ViewSwitcher value={props.view} onChange={props.onView} />
      <button
        type="button"
        class={`vt-sort ${BUTTON} w-8 rounded-md`}
        title={t.vault.sort()}
        aria-label={t.vault.sort()}
        onClick={(event) =>
          openContextMenu(
            event,
            sortMenuItems(props.sort, (sort) => SORT_LABELS[sort]()).map(({ sort, label }) => ({
              kind: "item" as const,
              label,
              onSelect: () => props.onSort(sort),
            })),
          )
        }
      >
        <ArrowUpDownIcon size={14} />
      </button>
    </header>
  );
}
