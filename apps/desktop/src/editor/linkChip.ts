// Wikilinks and non-image embeds drawn as chips; a click on one is announced to the editor's container.
import { WidgetType } from "@codemirror/view";

export const WIKILINK_CLICK = "vantorel:wikilink-click";
export const CHIP_SELECTOR = "a.cm-vt-wikilink, a.cm-vt-embed";

export class LinkChipWidget extends WidgetType {
  constructor(
    readonly target: string,
    readonly display: string,
    readonly embed: boolean,
  ) {
    super();
  }

  eq(other: LinkChipWidget): boolean {
    return other.target === this.target && other.display === this.display && other.embed === this.embed;
  }

  toDOM(): HTMLElement {
    const a = document.createElement("a");
    a.href = "#";
    a.dataset.target = this.target;
    a.className = this.embed ? "cm-vt-embed" : "cm-vt-wikilink";
    a.textContent = this.embed ? `📎 ${this.display}` : this.display;
    return a;
  }

  ignoreEvent(): boolean {
    return false;
  }
}

/** Handles a mousedown inside a chip: sends the click event from the anchor and reports it handled. */
export function chipMouseDown(event: MouseEvent): boolean {
  const anchor = (event.target as Element | null)?.closest?.(CHIP_SELECTOR) as HTMLElement | null;
  if (!anchor) return false;
  event.preventDefault();
  anchor.dispatchEvent(
    new CustomEvent(WIKILINK_CLICK, { bubbles: true, detail: { target: anchor.dataset.target ?? "" } }),
  );
  return true;
}
