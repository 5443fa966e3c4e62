// Small widgets of the live preview: hidden markers, task boxes and rendered math.
import { EditorView, WidgetType } from "@codemirror/view";
import katex from "katex";

/** Stands in for Markdown markers off the cursor line. */
export class HiddenMarker extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    return document.createElement("span");
  }
  ignoreEvent(): boolean {
    return true;
  }
}

const stopInCapture = (el: HTMLElement) => el.addEventListener("mousedown", (e) => e.stopPropagation(), true);

/** Writes `next` over the state character of the task box drawn by `dom`. */
function writeTaskState(view: EditorView, dom: HTMLElement, next: string): void {
  const box = view.posAtDOM(dom);
  const at = box + 1;
  if (view.state.sliceDoc(box, box + 1) !== "[" || at >= view.state.doc.length) return;
  view.dispatch({ changes: { from: at, to: at + 1, insert: next } });
}

/** "[ ]" and "[x]": a checkbox; any other state character: a box showing it, which a click completes. */
export class TaskBoxWidget extends WidgetType {
  constructor(readonly state: string) {
    super();
  }

  eq(other: TaskBoxWidget): boolean {
    return other.state === this.state;
  }

  get checkbox(): boolean {
    return this.state === " " || this.state === "x" || this.state === "X";
  }

  toDOM(view: EditorView): HTMLElement {
    if (this.checkbox) {
      const box = document.createElement("input");
      box.type = "checkbox";
      box.className = "cm-vt-task-check";
      box.checked = this.state !== " ";
      stopInCapture(box);
      box.addEventListener("click", (e) => {
        e.preventDefault();
        writeTaskState(view, box, this.state === " " ? "x" : " ");
      });
      return box;
    }
    const box = document.createElement("span");
    box.className = "cm-vt-task-state";
    box.dataset.state = this.state;
    box.textContent = this.state;
    stopInCapture(box);
    box.addEventListener("click", (e) => {
      e.preventDefault();
      writeTaskState(view, box, "x");
    });
    return box;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

/** TeX drawn by KaTeX; what it cannot draw shows as the raw TeX in the error style. */
export class MathWidget extends WidgetType {
  constructor(
    readonly tex: string,
    readonly display: boolean,
  ) {
    super();
  }

  eq(other: MathWidget): boolean {
    return other.tex === this.tex && other.display === this.display;
  }

  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = this.display ? "cm-vt-math-block" : "cm-vt-math-inline";
    try {
      katex.render(this.tex, span, { displayMode: this.display, throwOnError: false });
    } catch {
      span.textContent = this.tex;
      span.classList.add("cm-vt-math-error");
    }
    return span;
  }

  ignoreEvent(): boolean {
    return false;
  }
}
