// The inspector's outline; a click asks the mounted editor or read view to go to the heading's line.
import { For } from "solid-js";
import { outlineIndent, type OutlineEntry } from "./outline";

export const SEEK_LINE_EVENT = "vantorel:seek-line";

export function OutlineList(props: { entries: readonly OutlineEntry[] }) {
  return (
    <ul class="vt-outline m-0 flex list-none flex-col gap-0.5 p-0">
      <For each={props.entries}>
        {(entry, index) => (
          <li>
            <button
              type="button"
              class="vt-outline-entry w-full truncate rounded border-0 bg-transparent py-0.5 pr-1 text-left text-text-secondary hover:bg-surface-tertiary hover:text-text-primary"
              classList={{ "font-semibold": entry.level === 1 }}
              style={{ "padding-left": `${outlineIndent(entry.level)}px`, "font-size": entry.level <= 2 ? "13px" : "12px" }}
              data-line={entry.line}
              onClick={() =>
                document.dispatchEvent(
                  new CustomEvent(SEEK_LINE_EVENT, { detail: { line: entry.line, headingIndex: index() } }),
                )
              }
            >
              {entry.text}
            </button>
          </li>
        )}
      </For>
    </ul>
  );
}
