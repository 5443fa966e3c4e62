// The left panel: All Notes, Starred and Trash with counts, the folder tree and the tags.
import { createEffect, createMemo, createSignal, For, on, Show } from "solid-js";
import { commands, type NoteSlug, type SidebarCounts, type TagCount } from "@vantorel/core-bindings";
import NotebookIcon from "lucide-solid/icons/notebook";
import StarIcon from "lucide-solid/icons/star";
import TrashIcon from "lucide-solid/icons/trash-2";
import PlusIcon from "lucide-solid/icons/plus";
import { t } from "../i18n";
import { buildFolderTree, limitEntries, sortTagsByCount } from "./folderTree";
import { FolderRow } from "./FolderRow";
import { TagRow } from "./TagRow";
import { SidebarEntry } from "./SidebarEntry";
import { ShowMoreToggle } from "./ShowMoreToggle";
import { createNoteDropTarget } from "./noteDropTarget";
import { latestAnswer } from "./latestAnswer";
import { route, showVault } from "../app/route";
import { filterStarred, filterTrash, setFilterFolder, setFilterStarred, setFilterTrash, vaultFilter } from "../app/vaultPrefs";
import { openContextMenu } from "../ui/contextMenu";
import { requestNewFolder } from "../actions/requests";

const NO_COUNTS: SidebarCounts = { starred: 0, trashed: 0 };

export interface SidebarProps {
  slugs: readonly NoteSlug[];
  folders: readonly string[];
  tags: readonly TagCount[];
  onNotesChanged: () => void;
}

export function Sidebar(props: SidebarProps) {
  const [counts, setCounts] = createSignal<SidebarCounts>(NO_COUNTS);
  const loadCounts = latestAnswer();
  // Each new slug list (every refresh) brings the counts up to date.
  createEffect(
    on(
      () => props.slugs,
      () =>
        void loadCounts(async () => {
          try {
            const result = await commands.sidebarCounts();
            return result.status === "ok" ? result.data : NO_COUNTS;
          } catch {
            return NO_COUNTS;
          }
        }, setCounts),
    ),
  );

  const [allFolders, setAllFolders] = createSignal(false);
  const [allTags, setAllTags] = createSignal(false);
  const tree = createMemo(() => buildFolderTree(props.folders, props.slugs.map((slug) => slug.path)));
  const folderList = () => limitEntries(tree().children, allFolders());
  const tagList = () => limitEntries(sortTagsByCount(props.tags), allTags());

  const noFilter = () => {
    const filter = vaultFilter();
    return filter.folder === null && filter.tag === null && !filter.trash && !filter.starred;
  };
  const rootDrop = createNoteDropTarget(() => "", () => props.onNotesChanged());

  return (
    <nav
      class="vt-sidebar flex h-full min-h-0 flex-col gap-1 overflow-y-auto border-r border-border-subtle bg-surface-secondary px-2 py-3 select-none"
      onContextMenu={(event) =>
        openContextMenu(event, [{ kind: "item", label: t.actions.newFolder(), onSelect: () => requestNewFolder("") }])
      }
    >
      <div class="vt-sidebar-top flex flex-col gap-0.5" onContextMenu={(event) => {
        // No menu here, and not the web view's own either.
        event.preventDefault();
        event.stopPropagation();
      }}>
        <SidebarEntry
          class="vt-all-notes"
          icon={<NotebookIcon size={14} />}
          label={t.sidebar.allNotes()}
          count={props.slugs.length}
          active={route().kind === "vault" && noFilter()}
          onClick={() => {
            setFilterFolder(null);
            showVault();
          }}
          dropOutline={rootDrop.over()}
          onDragOver={rootDrop.onDragOver}
          onDragLeave={rootDrop.onDragLeave}
          onDrop={rootDrop.onDrop}
        />
        <SidebarEntry
          class="vt-starred"
          icon={<StarIcon size={14} />}
          label={t.sidebar.starred()}
          count={counts().starred}
          active={filterStarred()}
          onClick={() => {
            setFilterStarred(true);
            showVault();
          }}
        />
        <SidebarEntry
          class="vt-trash"
          icon={<TrashIcon size={14} />}
          label={t.sidebar.trash()}
          count={counts().trashed}
          active={filterTrash()}
          onClick={() => {
            setFilterTrash(true);
            showVault();
          }}
        />
      </div>

      <div class="vt-sidebar-heading mt-4 flex items-center justify-between px-2 pb-1">
        <span class="text-[11px] font-semibold tracking-wide text-text-tertiary">{t.sidebar.foldersHeader()}</span>
        <button
          type="button"
          class="vt-new-folder flex h-5 w-5 items-center justify-center rounded border-0 bg-transparent text-text-tertiary hover:bg-surface-tertiary hover:text-text-primary"
          title={t.sidebar.newFolder()}
          aria-label={t.sidebar.newFolder()}
          onClick={() => requestNewFolder("")}
        >
          <PlusIcon size={13} />
        </button>
      </div>
      <div class="vt-folder-tree flex flex-col gap-0.5">
        <For each={folderList().shown}>
          {(node) => <FolderRow node={node} depth={0} onNotesChanged={props.onNotesChanged} />}
        </For>
        <Show when={tree().children.length > 10}>
          <ShowMoreToggle expanded={allFolders()} hidden={folderList().hidden} onToggle={() => setAllFolders((on) => !on)} />
        </Show>
      </div>

      <Show when={props.tags.length > 0}>
        <div class="vt-sidebar-heading mt-4 px-2 pb-1 text-[11px] font-semibold tracking-wide text-text-tertiary">
          {t.sidebar.tags()}
        </div>
        <div class="vt-tag-list flex flex-col gap-0.5">
          <For each={tagList().shown}>{(tag) => <TagRow tag={tag.tag} count={tag.count} />}</For>
          <Show when={props.tags.length > 10}>
            <ShowMoreToggle expanded={allTags()} hidden={tagList().hidden} onToggle={() => setAllTags((on) => !on)} />
          </Show>
        </div>
      </Show>
      <div class="min-h-6 flex-1" />
    </nav>
  );
}
