// Draws the open context menu at the pointer, kept 8 px inside the window once it has been measured.
import { createEffect, createSignal, For, Match, onCleanup, Show, Switch } from "solid-js";
import {
  closeContextMenu,
  contextMenuEntries,
  contextMenuPosition,
  placeMenu,
  type MenuEntry,
  type MenuPoint,
} from "./contextMenu";

type MenuItem = Extract<MenuEntry, { kind: "item" }>;

export function ContextMenuHost() {
  let panel: HTMLDivElement | undefined;
  const [placed, setPlaced] = createSignal<MenuPoint | null>(null);

  createEffect(() => {
    const pointer = contextMenuPosition();
    setPlaced(pointer);
    if (!pointer) return;
    // Measured after the panel has been drawn at the pointer.
    queueMicrotask(() => {
      if (!panel || contextMenuPosition() !== pointer) return;
      const size = panel.getBoundingClientRect();
      setPlaced(placeMenu(pointer, size, { width: window.innerWidth, height: window.innerHeight }));
    });
  });

  createEffect(() => {
    if (!contextMenuPosition()) return;
    const pressOutside = (event: MouseEvent) => {
      if (panel && event.target instanceof Node && panel.contains(event.target)) return;
      closeContextMenu();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeContextMenu();
    };
    document.addEventListener("mousedown", pressOutside, true);
    document.addEventListener("keydown", escape);
    onCleanup(() => {
      document.removeEventListener("mousedown", pressOutside, true);
      document.removeEventListener("keydown", escape);
    });
  });

  const choose = (item: MenuItem) => {
    // A disabled item is inert: the menu stays open and nothing runs.
    if (item.disabled) return;
    closeContextMenu();
    item.onSelect();
  };

  return (
    <Show when={placed()}>
      {(at) => (
        <div
          ref={panel}
          class="vt-context-menu fixed z-[2147483000] min-w-[180px] rounded-lg border border-border-default bg-surface p-1 font-sans text-[13px] shadow-[0_8px_24px_rgba(0,0,0,0.18)]"
          role="menu"
          style={{ left: `${at().x}px`, top: `${at().y}px` }}
          onContextMenu={(event) => event.preventDefault()}
        >
          <For each={contextMenuEntries()}>
            {(entry) => (
              <Switch>
                <Match when={entry.kind === "separator"}>
                  <div class="vt-context-menu-separator my-1 h-px bg-border-subtle" role="separator" />
                </Match>
                <Match when={entry.kind === "item" && entry}>
                  {(item) => (
                    <button
                      type="button"
                      role="menuitem"
                      aria-disabled={item().disabled ? "true" : undefined}
                      classList={{
                        "vt-context-menu-item block w-full rounded-[5px] bg-transparent px-[10px] py-[6px] text-left text-[13px]": true,
                        "text-[var(--color-danger,#C92A2A)]": !!item().danger,
                        "text-text-primary": !item().danger,
                        "hover:bg-[color-mix(in_oklab,var(--color-danger,#C92A2A)_12%,transparent)]":
                          !!item().danger && !item().disabled,
                        "hover:bg-surface-secondary": !item().danger && !item().disabled,
                        "cursor-not-allowed opacity-50": !!item().disabled,
                      }}
                      onClick={() => choose(item())}
                    >
                      {item().label}
                    </button>
                  )}
                </Match>
              </Switch>
            )}
          </For>
        </div>
      )}
    </Show>
  );
}
