// One tab: its label, a close button under the pointer, middle click to close, drag to reorder.
import FileIcon from "lucide-solid/icons/file-text";
import XIcon from "lucide-solid/icons/x";
import { t } from "../i18n";
import type { TabLabel } from "./tabLabel";
import { carriesTabDrag, dropsAfter, TAB_DRAG_TYPE } from "./tabDrag";

export interface TabItemProps {
  tabId: string;
  label: TabLabel;
  active: boolean;
  dragging: boolean;
  onActivate: () => void;
  onClose: () => void;
  onDragStart: () => void;
  onDragEnd: () => void;
  onDragOverTab: (after: boolean) => void;
}

export function TabItem(props: TabItemProps) {
  return (
    <div
      role="tab"
      aria-selected={props.active}
      draggable="true"
      class="vt-tab group relative flex h-full w-[168px] shrink-0 cursor-default items-center gap-1.5 border-r border-border-subtle px-3 text-[12px]"
      classList={{
        "vt-tab-active bg-surface font-semibold text-text-primary": props.active,
        "bg-transparent font-normal text-text-secondary": !props.active,
        "opacity-40": props.dragging,
      }}
      data-tab-id={props.tabId}
      onClick={() => props.onActivate()}
      onMouseDown={(event) => {
        // No autoscroll on a middle press: that button closes the tab.
        if (event.button === 1) event.preventDefault();
      }}
      onAuxClick={(event) => {
        if (event.button !== 1) return;
        event.preventDefault();
        props.onClose();
      }}
      onDragStart={(event) => {
        event.dataTransfer?.setData(TAB_DRAG_TYPE, props.tabId);
        if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
        props.onDragStart();
      }}
      onDragEnd={() => props.onDragEnd()}
      onDragOver={(event) => {
        if (!carriesTabDrag(event.dataTransfer)) return;
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
        props.onDragOverTab(dropsAfter(event.clientX, event.currentTarget.getBoundingClientRect()));
      }}
    >
      <FileIcon size={13} class="shrink-0 opacity-70" />
      <span class="vt-tab-label min-w-0 flex-1 truncate">
        {props.label.kind === "empty" ? <em>{t.editor.newTab()}</em> : props.label.text}
      </span>
      <button
        type="button"
        class="vt-tab-close invisible flex h-4 w-4 shrink-0 items-center justify-center rounded border-0 bg-transparent text-text-tertiary group-hover:visible hover:bg-surface-tertiary hover:text-text-primary"
        aria-label="Close tab"
        onClick={(event) => {
          event.stopPropagation();
          props.onClose();
        }}
      >
        <XIcon size={12} />
      </button>
      <span class="pointer-events-none absolute inset-x-0 bottom-0 h-0.5" classList={{ "bg-accent": props.active }} />
    </div>
  );
}
