// Completion of note names after "[[", with an option to link to a note that does not exist yet.
import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import type { NoteSlug } from "@vantorel/core-bindings";
import type { CompletionCandidate } from "./context";

const OPEN_LINK_BEFORE_CURSOR = /\[\[([^\[\]\n|#^]*)$/;
const MAX_OPTIONS = 30;

/** One candidate per note: insert is the path without its Markdown extension, label the title or file name. */
export function candidatesFromSlugs(slugs: readonly NoteSlug[]): CompletionCandidate[] {
  return slugs.map((slug) => {
    const insert = slug.path.replace(/\.(md|markdown)$/i, "");
    const label = slug.title || insert.split("/").pop() || insert;
    return { label, detail: insert, insert };
  });
}

/** The options for the typed text: matching candidates in their order, then the create option. */
export function wikilinkOptions(typed: string, candidates: readonly CompletionCandidate[]): Completion[] {
  const query = typed.toLowerCase();
  const options: Completion[] = [];
  for (const c of candidates) {
    if (options.length === MAX_OPTIONS) break;
    if (c.label.toLowerCase().includes(query) || c.detail.toLowerCase().includes(query)) {
      options.push({ label: c.label, detail: c.detail, type: "text", apply: c.insert });
    }
  }
  if (typed.trim() !== "" && !options.some((o) => o.label === typed)) {
    options.push({ label: `+ Create "${typed}"`, detail: "new note", type: "keyword", apply: typed });
  }
  return options;
}

export function wikilinkCompletionSource(candidates: () => readonly CompletionCandidate[]) {
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const m = OPEN_LINK_BEFORE_CURSOR.exec(line.text.slice(0, context.pos - line.from));
    if (!m) return null;
    const typed = m[1];
    return {
      from: context.pos - typed.length,
      options: wikilinkOptions(typed, candidates()),
      // Asked again on every key: a result kept for longer text would only be filtered, so a note
      // beyond the first 30 of a shorter query could never appear. The candidates' order is kept.
      filter: false,
    };
  };
}
