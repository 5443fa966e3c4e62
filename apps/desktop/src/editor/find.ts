// Finding for the search events: the query's matches, next and previous from the selection, and the count.
import { getSearchQuery, SearchQuery, setSearchQuery } from "@codemirror/search";
import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { revealCentred } from "./scrollTo";

export interface SearchCount {
  current: number;
  total: number;
}

/** Every match of the editor's current query, in document order. */
export function allMatches(state: EditorState): Array<{ from: number; to: number }> {
  const query = getSearchQuery(state);
  if (!query.valid) return [];
  const out: Array<{ from: number; to: number }> = [];
  const cursor = query.getCursor(state);
  for (let next = cursor.next(); !next.done; next = cursor.next()) out.push(next.value);
  return out;
}

export function searchCount(state: EditorState): SearchCount {
  const matches = allMatches(state);
  const { from, to } = state.selection.main;
  const index = matches.findIndex((m) => m.from === from && m.to === to);
  return { current: index + 1, total: matches.length };
}

/** The match to select: after the selection's start going forward, before it going back, wrapping round. */
export function pickMatch(
  matches: ReadonlyArray<{ from: number; to: number }>,
  selectionStart: number,
  forward: boolean,
): { from: number; to: number } | null {
  if (matches.length === 0) return null;
  if (forward) return matches.find((m) => m.from > selectionStart) ?? matches[0];
  for (let i = matches.length - 1; i >= 0; i--) if (matches[i].from < selectionStart) return matches[i];
  return matches[matches.length - 1];
}

export function setQuery(view: EditorView, text: string): void {
  view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: text })) });
}

export function selectMatch(view: EditorView, forward: boolean): void {
  const match = pickMatch(allMatches(view.state), view.state.selection.main.from, forward);
  if (!match) return;
  revealCentred(view, match.from, { anchor: match.from, head: match.to });
}
