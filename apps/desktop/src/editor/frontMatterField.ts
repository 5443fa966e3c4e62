// Front matter shown as a properties table unless the cursor is inside it, where the raw lines show.
import { EditorState, StateField, type Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, WidgetType } from "@codemirror/view";
import { findFrontMatter, parseProperties } from "./frontMatter";

export class PropertiesWidget extends WidgetType {
  constructor(readonly raw: string) {
    super();
  }

  eq(other: PropertiesWidget): boolean {
    return other.raw === this.raw;
  }

  toDOM(): HTMLElement {
    const box = document.createElement("div");
    box.className = "cm-vt-frontmatter";
    const rows = parseProperties(this.raw);
    if (rows.length === 0) {
      const empty = document.createElement("div");
      empty.className = "cm-vt-frontmatter-empty";
      empty.textContent = "Properties";
      box.append(empty);
      return box;
    }
    const table = document.createElement("div");
    table.className = "cm-vt-frontmatter-table";
    for (const [key, value] of rows) {
      const row = document.createElement("div");
      row.className = "cm-vt-frontmatter-row";
      const keyCell = document.createElement("span");
      keyCell.className = "cm-vt-frontmatter-key";
      keyCell.textContent = key;
      const valueCell = document.createElement("span");
      valueCell.className = "cm-vt-frontmatter-value";
      valueCell.textContent = value;
      row.append(keyCell, valueCell);
      table.append(row);
    }
    box.append(table);
    return box;
  }

  ignoreEvent(): boolean {
    return false;
  }
}

function propertiesFor(state: EditorState): DecorationSet {
  const range = findFrontMatter(state.doc);
  if (!range) return Decoration.none;
  const head = state.selection.main.head;
  if (head >= range.from && head < range.to) return Decoration.none;
  // The block ends with the closing line itself: taking its line break too would swallow the next line's
  // own decorations (heading class, fold chevron).
  const end = state.doc.lineAt(range.to === state.doc.length ? range.to : range.to - 1).to;
  return Decoration.set(
    Decoration.replace({ widget: new PropertiesWidget(range.raw), block: true }).range(range.from, end),
  );
}

export const frontMatterField = StateField.define<DecorationSet>({
  create: propertiesFor,
  update(value: DecorationSet, tr: Transaction) {
    return tr.docChanged || tr.selection ? propertiesFor(tr.state) : value;
  },
  provide: (field) => EditorView.decorations.from(field),
});
