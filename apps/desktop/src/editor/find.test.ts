import { SearchQuery, search, setSearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { allMatches, pickMatch, searchCount } from "./find";

function withQuery(doc: string, query: string, selection = EditorSelection.cursor(0)) {
  const state = EditorState.create({ doc, selection, extensions: search() });
  return state.update({ effects: setSearchQuery.of(new SearchQuery({ search: query })) }).state;
}

describe("find", () => {
  it.each([
    ["Apple apple APPLE", "apple", [0, 6, 12]],
    ["a\nb a\nb", "a\\nb", [0, 4]],
    ["x\ty", "\\t", [1]],
    ["a\\b", "\\\\", [1]],
    ["a.b", ".", [1]],
    ["abc", "", []],
  ])("%j for %j", (doc, query, starts) => {
    expect(allMatches(withQuery(doc, query)).map((m) => m.from)).toEqual(starts);
  });

  const matches = [{ from: 2, to: 4 }, { from: 10, to: 12 }, { from: 20, to: 22 }];
  it.each([
    [0, true, 2],
    [2, true, 10],
    [11, true, 20],
    [20, true, 2],
    [25, true, 2],
    [10, false, 2],
    [2, false, 20],
    [0, false, 20],
    [21, false, 20],
  ])("from selection start %i going %s picks %i", (start, forward, expected) => {
    expect(pickMatch(matches, start, forward)?.from).toBe(expected);
  });

  it("counts the match the selection covers exactly", () => {
    expect(searchCount(withQuery("ab ab ab", "ab", EditorSelection.range(3, 5)))).toEqual({ current: 2, total: 3 });
    expect(searchCount(withQuery("ab ab ab", "ab", EditorSelection.range(3, 4)))).toEqual({ current: 0, total: 3 });
    expect(searchCount(withQuery("ab ab ab", "", EditorSelection.range(3, 5)))).toEqual({ current: 0, total: 0 });
  });
});
