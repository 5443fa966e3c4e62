// The palette's state and behaviour apart from its looks: debounced query, searches whose late answers are dropped, selection and keys.
import { batch, createEffect, createSignal, on, onCleanup, type Accessor } from "solid-js";
import { isComposing } from "../ui/keys";
import { OPERATOR_HINTS } from "./hints";

export const SEARCH_DEBOUNCE_MS = 120;
export const SEARCH_LIMIT = 50;

export interface PaletteRow {
  readonly id: string;
  readonly path: string;
  readonly title: string;
  readonly snippet: string;
}

export interface SearchRecord {
  readonly note_id: string;
  readonly note_path: string;
  readonly title: string;
  readonly snippet: string;
}

/** The answer of `search_notes` as the bindings give it. */
export type SearchAnswer =
  | { status: "ok"; data: readonly SearchRecord[] }
  | { status: "error"; error: { message: string } };

export interface PaletteOptions {
  open: Accessor<boolean>;
  close: () => void;
  search: (query: string, limit: number) => Promise<SearchAnswer>;
  openNote: (row: PaletteRow) => void;
  /** Runs after a hint was chosen, in the next microtask: focus the field, caret at its end. */
  focusFieldAtEnd?: () => void;
}

export function createPaletteModel(options: PaletteOptions) {
  const [fieldText, setFieldTextNow] = createSignal("");
  const [query, setQuery] = createSignal("");
  const [selection, setSelection] = createSignal(0);
  const [rows, setRows] = createSignal<readonly PaletteRow[]>([]);
  const [error, setError] = createSignal<string | null>(null);
  const [searching, setSearching] = createSignal(false);

  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancelTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  onCleanup(cancelTimer);

  /** The field's input: the query follows after a pause in typing. */
  const setFieldText = (text: string) => {
    setFieldTextNow(text);
    cancelTimer();
    timer = setTimeout(() => {
      timer = undefined;
      setQuery(text);
    }, SEARCH_DEBOUNCE_MS);
  };

  // Each search is numbered; an answer that is not the latest one's is dropped.
  let latest = 0;
  createEffect(
    on(query, (text) => {
      const trimmed = text.trim();
      const ticket = ++latest;
      if (!trimmed) {
        batch(() => {
          setRows([]);
          setError(null);
          setSearching(false);
        });
        return;
      }
      setSearching(true);
      const settle = (found: readonly PaletteRow[], message: string | null) => {
        if (ticket !== latest) return;
        batch(() => {
          setRows(found);
          setError(message);
          setSearching(false);
        });
      };
      options.search(trimmed, SEARCH_LIMIT).then(
        (answer) =>
          answer.status === "ok"
            ? settle(answer.data.map(toRow), null)
            : settle([], answer.error?.message ?? String(answer.error)),
        (failure: unknown) => settle([], failure instanceof Error ? failure.message : String(failure)),
      );
    }),
  );

  const hintMode = () => query().trim() === "" && fieldText().trim() === "";
  const shownCount = () => (hintMode() ? OPERATOR_HINTS.length : rows().length);

  createEffect(() => {
    if (selection() >= shownCount()) setSelection(0);
  });

  createEffect(
    on(options.open, (open) => {
      if (open) setSelection(0);
    }),
  );

  const choose = (index: number) => {
    if (hintMode()) {
      const hint = OPERATOR_HINTS[index];
      if (!hint) return;
      cancelTimer();
      batch(() => {
        setFieldTextNow(hint.insert);
        setQuery(hint.insert);
      });
      queueMicrotask(() => options.focusFieldAtEnd?.());
      return;
    }
    const row = rows()[index];
    if (!row) return;
    options.close();
    options.openNote(row);
  };

  const onWindowKeyDown = (event: KeyboardEvent) => {
    if (!options.open()) {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k") event.preventDefault();
      return;
    }
    if (isComposing(event)) return;
    const count = shownCount();
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        options.close();
        break;
      case "ArrowDown":
        event.preventDefault();
        if (count > 0) setSelection((selection() + 1) % count);
        break;
      case "ArrowUp":
        event.preventDefault();
        if (count > 0) setSelection((selection() - 1 + count) % count);
        break;
      case "Enter":
        event.preventDefault();
        choose(selection());
        break;
    }
  };

  return {
    fieldText,
    setFieldText,
    query,
    selection,
    setSelection,
    rows,
    error,
    searching,
    hintMode,
    choose,
    onWindowKeyDown,
  };
}

export type PaletteModel = ReturnType<typeof createPaletteModel>;

function toRow(record: SearchRecord): PaletteRow {
  return { id: record.note_id, path: record.note_path, title: record.title, snippet: record.snippet };
}
