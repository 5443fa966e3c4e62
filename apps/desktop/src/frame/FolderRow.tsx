// One folder of the sidebar tree with its expanded sub-folders; a drop target for notes and the folder menu.
import { For, Show } from "solid-js";
import FolderIcon from "lucide-solid/icons/folder";
import LockIcon from "lucide-solid/icons/lock";
import { t } from "../i18n";
import type { FolderNode } from "./folderTree";
import { isFolderExpanded, toggleFolderExpanded } from "./folderExpansion";
import { createNoteDropTarget } from "./noteDropTarget";
import { filterFolder, setFilterFolder } from "../app/vaultPrefs";
import { showVault } from "../app/route";
import { isUnderLockedFolder } from "../app/locks";
import { openContextMenu } from "../ui/contextMenu";
import { folderMenuEntries } from "../actions/noteMenus";

export function FolderRow(props: { node: FolderNode; depth: number; onNotesChanged: () => void }) {
  const drop = createNoteDropTarget(() => props.node.path, () => props.onNotesChanged());
  const hasChildren = () => props.node.children.length > 0;
  const expanded = () => isFolderExpanded(props.node.path, props.depth);
  return (
    <>
      <button
        type="button"
        class="vt-folder-row flex h-7 w-full items-center gap-1.5 rounded-md border-0 pr-2 text-left text-[13px] text-text-primary hover:bg-surface-tertiary"
        classList={{
          "vt-active bg-surface-tertiary font-semibold": filterFolder() === props.node.path,
          "bg-transparent": filterFolder() !== props.node.path,
          "outline-2 outline-accent": drop.over(),
        }}
        style={{ "padding-left": `${8 + 14 * props.depth}px` }}
        data-path={props.node.path}
        onClick={() => {
          setFilterFolder(props.node.path);
          showVault();
          if (hasChildren()) toggleFolderExpanded(props.node.path, props.depth);
        }}
        onContextMenu={(event) => openContextMenu(event, folderMenuEntries(props.node.path, props.node.count))}
        onDragOver={drop.onDragOver}
        onDragLeave={drop.onDragLeave}
        onDrop={drop.onDrop}
      >
        <span class="vt-disclosure w-3 shrink-0 text-[10px] text-text-tertiary" classList={{ invisible: !hasChildren() }}>
          {expanded() ? "▾" : "▸"}
        </span>
        <FolderIcon size={14} class="shrink-0 text-text-secondary" />
        <span class="vt-folder-name min-w-0 flex-1 truncate">{props.node.name}</span>
        <Show when={isUnderLockedFolder(props.node.path)}>
          <span class="vt-lock-badge flex shrink-0 text-text-tertiary" title={t.actions.lockedBadge()}>
            <LockIcon size={12} />
          </span>
        </Show>
        <span class="vt-folder-count shrink-0 font-mono text-[11px] text-text-tertiary">{props.node.count}</span>
      </button>
      <Show when={hasChildren() && expanded()}>
        <For each={props.node.children}>
          {(child) => <FolderRow node={child} depth={props.depth + 1} onNotesChanged={props.onNotesChanged} />}
        </For>
      </Show>
    </>
  );
}
