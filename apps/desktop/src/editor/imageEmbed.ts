// An image embed drawn as the image with a source field and four resize handles; edits go back as text.
import { EditorView, WidgetType } from "@codemirror/view";
import { WIKILINK_EMBED_TEXT } from "./linkPatterns";

const SIZE = /^(\d+)(?:x(\d+))?$/;
const MIN_WIDTH = 40;
const WRITE_DELAY_MS = 200;
const CODE_ICON =
  '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="16 18 22 12 16 6"/>' +
  '<polyline points="8 6 2 12 8 18"/></svg>';

/** Width and height in pixels when the display text is a size ("300" or "300x200"), else null. */
export function parseImageSize(display: string): { width: number; height: number | null } | null {
  const m = SIZE.exec(display.trim());
  if (!m) return null;
  return { width: Number(m[1]), height: m[2] === undefined ? null : Number(m[2]) };
}

/** The embed's text with a new width, or null when it is not in wikilink syntax. */
export function withWidth(embedText: string, width: number): string | null {
  const m = WIKILINK_EMBED_TEXT.exec(embedText);
  return m ? `![[${m[1]}|${width}]]` : null;
}

function readRange(wrapper: HTMLElement): [number, number] | null {
  const from = Number(wrapper.dataset.from);
  const to = Number(wrapper.dataset.to);
  return Number.isFinite(from) && Number.isFinite(to) && wrapper.dataset.from !== "" ? [from, to] : null;
}

function replaceRange(view: EditorView, wrapper: HTMLElement, text: string): void {
  const range = readRange(wrapper);
  if (!range) return;
  const [from, to] = range;
  if (to > view.state.doc.length || view.state.sliceDoc(from, to) === text) return;
  view.dispatch({ changes: { from, to, insert: text } });
}

export class ImageEmbedWidget extends WidgetType {
  constructor(
    readonly target: string,
    readonly display: string,
    readonly from: number,
    readonly to: number,
    readonly markdownSyntax: boolean,
    readonly resolveUrl: (target: string) => string | null,
  ) {
    super();
  }

  get key(): string {
    return `${this.target}\0${this.display}`;
  }

  /** Equal only at the same place, so a moved embed goes through updateDOM and keeps its element. */
  eq(other: ImageEmbedWidget): boolean {
    return other.key === this.key && other.from === this.from && other.to === this.to;
  }

  updateDOM(dom: HTMLElement, _view: EditorView, from: ImageEmbedWidget): boolean {
    if (from.key !== this.key || dom.dataset.key !== this.key) return false;
    dom.dataset.from = String(this.from);
    dom.dataset.to = String(this.to);
    return true;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrapper = document.createElement("span");
    wrapper.className = "cm-vt-embed-image";
    wrapper.dataset.from = String(this.from);
    wrapper.dataset.to = String(this.to);
    wrapper.dataset.key = this.key;

    const img = document.createElement("img");
    const url = this.resolveUrl(this.target);
    if (url) img.src = url;
    img.loading = "lazy";
    img.dataset.target = this.target;
    const size = parseImageSize(this.display);
    if (size) {
      img.alt = this.target;
      if (size.width > 0) img.style.width = `${size.width}px`;
      if (size.height) img.style.height = `${size.height}px`;
    } else {
      img.alt = this.display;
    }

    const field = document.createElement("input");
    field.type = "text";
    field.className = "cm-vt-embed-source";
    field.spellcheck = false;
    field.value = view.state.sliceDoc(this.from, this.to);

    const toggle = document.createElement("button");
    toggle.type = "button";
    toggle.className = "cm-vt-embed-image-code";
    toggle.title = "Toggle source";
    toggle.innerHTML = CODE_ICON;
    toggle.addEventListener("mousedown", (e) => e.stopPropagation(), true);
    toggle.addEventListener("click", (e) => {
      e.preventDefault();
      const opened = wrapper.classList.toggle("expanded");
      if (!opened) return;
      const range = readRange(wrapper);
      if (range) field.value = view.state.sliceDoc(range[0], range[1]);
      field.focus();
      field.select();
    });

    let timer: ReturnType<typeof setTimeout> | undefined;
    const write = () => {
      clearTimeout(timer);
      timer = undefined;
      replaceRange(view, wrapper, field.value);
    };
    field.addEventListener("mousedown", (e) => e.stopPropagation());
    field.addEventListener("keydown", (e) => {
      e.stopPropagation();
      if (e.key === "Enter") {
        e.preventDefault();
        write();
        wrapper.classList.remove("expanded");
      } else if (e.key === "Escape") {
        e.preventDefault();
        wrapper.classList.remove("expanded");
      }
    });
    field.addEventListener("input", () => {
      clearTimeout(timer);
      timer = setTimeout(write, WRITE_DELAY_MS);
    });
    field.addEventListener("blur", write);

    wrapper.append(img, toggle);
    for (const corner of ["tl", "tr", "bl", "br"]) {
      const handle = document.createElement("span");
      handle.className = "cm-vt-handle";
      handle.dataset.corner = corner;
      handle.addEventListener("mousedown", (e) => this.startResize(e, view, wrapper, img, corner));
      wrapper.append(handle);
    }
    wrapper.append(field);
    return wrapper;
  }

  private startResize(e: MouseEvent, view: EditorView, wrapper: HTMLElement, img: HTMLImageElement, corner: string) {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const startWidth = img.clientWidth;
    const direction = corner.endsWith("l") ? -1 : 1;
    let width = Math.round(startWidth);
    const move = (ev: MouseEvent) => {
      width = Math.max(MIN_WIDTH, Math.round(startWidth + (ev.clientX - startX) * direction));
      img.style.width = `${width}px`;
      img.style.height = "auto";
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      if (this.markdownSyntax) return;
      const range = readRange(wrapper);
      if (!range) return;
      const next = withWidth(view.state.sliceDoc(range[0], range[1]), width);
      if (next) replaceRange(view, wrapper, next);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  }

  ignoreEvent(): boolean {
    return true;
  }
}
