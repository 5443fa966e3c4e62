// The tab list's open, close and move rules, with the edge cases that decide which tab is active.
import { describe, expect, it } from "vitest";
import { closeTabRule, closeTabsOfNoteRule, moveTabRule, openNoteRule, type TabState } from "./tabRules";

const state = (notes: (string | null)[], active: number | null): TabState => ({
  tabs: notes.map((noteId, i) => ({ tabId: `tab-${i + 1}`, noteId })),
  activeId: active === null ? null : `tab-${active}`,
});
const view = (s: TabState) => ({ notes: s.tabs.map((tab) => `${tab.tabId}:${tab.noteId}`), active: s.activeId });

describe("tab rules", () => {
  it.each([
    ["no tabs: a new active tab", state([], null), "n1", { notes: ["tab-9:n1"], active: "tab-9" }],
    ["active tab takes the note", state(["a", "b"], 2), "n1", { notes: ["tab-1:a", "tab-2:n1"], active: "tab-2" }],
    ["a background tab showing it is activated", state(["a", "b", "a"], 2), "a", { notes: ["tab-1:a", "tab-2:b", "tab-3:a"], active: "tab-1" }],
    ["tabs but none active: appended", state(["a"], null), "n1", { notes: ["tab-1:a", "tab-9:n1"], active: "tab-9" }],
    ["an empty active tab is filled", state([null], 1), "n1", { notes: ["tab-1:n1"], active: "tab-1" }],
  ])("open: %s", (_, before, noteId, after) => {
    expect(view(openNoteRule(before, noteId, () => "tab-9"))).toEqual(after);
  });

  it.each([
    ["the active last of three: the new last", state(["a", "b", "c"], 3), "tab-3", { notes: ["tab-1:a", "tab-2:b"], active: "tab-2" }],
    ["the active middle: its right neighbour", state(["a", "b", "c"], 2), "tab-2", { notes: ["tab-1:a", "tab-3:c"], active: "tab-3" }],
    ["an inactive tab: the active stays", state(["a", "b", "c"], 3), "tab-1", { notes: ["tab-2:b", "tab-3:c"], active: "tab-3" }],
    ["the only tab: none active", state(["a"], 1), "tab-1", { notes: [], active: null }],
    ["an unknown id: nothing changes", state(["a", "b"], 1), "tab-7", { notes: ["tab-1:a", "tab-2:b"], active: "tab-1" }],
  ])("close: %s", (_, before, tabId, after) => {
    expect(view(closeTabRule(before, tabId))).toEqual(after);
  });

  it("closing a note's tabs closes each in order; none shown leaves the state", () => {
    expect(view(closeTabsOfNoteRule(state(["a", "b", "a", "c"], 3), "a"))).toEqual({ notes: ["tab-2:b", "tab-4:c"], active: "tab-4" });
    const untouched = state(["a"], 1);
    expect(closeTabsOfNoteRule(untouched, "z")).toBe(untouched);
  });

  it.each([
    ["before the target", "tab-3", "tab-1", false, ["tab-3", "tab-1", "tab-2"]],
    ["after the target", "tab-1", "tab-3", true, ["tab-2", "tab-3", "tab-1"]],
    ["after its left neighbour: no change", "tab-2", "tab-1", true, ["tab-1", "tab-2", "tab-3"]],
    ["onto itself", "tab-2", "tab-2", false, ["tab-1", "tab-2", "tab-3"]],
    ["an unknown target", "tab-2", "tab-9", false, ["tab-1", "tab-2", "tab-3"]],
  ])("move: %s", (_, dragged, target, after, order) => {
    const before = state(["a", "b", "c"], 2);
    const moved = moveTabRule(before, dragged, target, after);
    expect(moved.tabs.map((tab) => tab.tabId)).toEqual(order);
    expect(moved.activeId).toBe("tab-2");
    if (order.join() === "tab-1,tab-2,tab-3") expect(moved).toBe(before);
  });
});
