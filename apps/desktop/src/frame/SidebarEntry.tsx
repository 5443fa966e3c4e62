// One entry of the sidebar's top group: icon, label and count, highlighted when active.
import type { JSX } from "solid-js";

export interface SidebarEntryProps {
  icon: JSX.Element;
  label: string;
  count: number;
  active: boolean;
  onClick: () => void;
  /** Set on "All Notes", which takes dropped notes. */
  dropOutline?: boolean;
  onDragOver?: (event: DragEvent) => void;
  onDragLeave?: (event: DragEvent) => void;
  onDrop?: (event: DragEvent) => void;
  class?: string;
}

export function SidebarEntry(props: SidebarEntryProps) {
  return (
    <button
      type="button"
      class={`vt-sidebar-entry flex h-8 w-full items-center gap-2 rounded-md border-0 px-2 text-left text-[13px] text-text-primary hover:bg-surface-tertiary ${props.class ?? ""}`}
      classList={{
        "vt-active bg-surface-tertiary font-semibold": props.active,
        "bg-transparent": !props.active,
        "outline-2 outline-accent": !!props.dropOutline,
      }}
      onClick={() => props.onClick()}
      onDragOver={(event) => props.onDragOver?.(event)}
      onDragLeave={(event) => props.onDragLeave?.(event)}
      onDrop={(event) => props.onDrop?.(event)}
    >
      <span class="flex w-4 shrink-0 justify-center text-text-secondary">{props.icon}</span>
      <span class="vt-sidebar-label min-w-0 flex-1 truncate">{props.label}</span>
      <span class="vt-sidebar-count shrink-0 font-mono text-[11px] text-text-tertiary">{props.count}</span>
    </button>
  );
}
