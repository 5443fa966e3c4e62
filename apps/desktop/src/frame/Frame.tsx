// The screen of the vault and editor routes: sidebar, the tab bar above the route's content, inspector.
import { Show, type Accessor, type JSX } from "solid-js";
import { Sidebar } from "./Sidebar";
import { Inspector } from "./Inspector";
import { TabBar } from "./TabBar";
import { createFrameLists } from "./frameLists";

export interface FrameProps {
  selectedNoteId: string | null;
  refreshCounter: Accessor<number>;
  /** Shown unless false. */
  showSidebar?: boolean;
  /** Shown unless false; the vault route passes false. */
  showInspector?: boolean;
  onNotesChanged: () => void;
  children: JSX.Element;
}

export function Frame(props: FrameProps) {
  const lists = createFrameLists(props.refreshCounter);
  const sidebarShown = () => props.showSidebar !== false;
  const inspectorShown = () => props.showInspector !== false;
  return (
    <div
      class="vt-frame grid h-full min-h-0 w-full"
      style={{
        "grid-template-columns": `${sidebarShown() ? "var(--spacing-sidebar-w, 248px)" : "0px"} 1fr ${
          inspectorShown() ? "var(--spacing-inspector-w, 280px)" : "0px"
        }`,
      }}
    >
      <div class="min-h-0 min-w-0 overflow-hidden">
        <Show when={sidebarShown()}>
          <Sidebar slugs={lists.slugs()} folders={lists.folders()} tags={lists.tags()} onNotesChanged={props.onNotesChanged} />
        </Show>
      </div>
      <div class="vt-frame-main flex min-h-0 min-w-0 flex-col">
        <TabBar slugs={lists.slugs()} />
        <div class="vt-frame-content relative min-h-0 flex-1">{props.children}</div>
      </div>
      <div class="min-h-0 min-w-0 overflow-hidden">
        <Show when={inspectorShown()}>
          <Inspector noteId={props.selectedNoteId} refreshCounter={props.refreshCounter} />
        </Show>
      </div>
    </div>
  );
}
