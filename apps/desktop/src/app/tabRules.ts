// The tab list's rules as pure functions over one state value, so they can be checked without a window.

export interface Tab {
  readonly tabId: string;
  readonly noteId: string | null;
}

export interface TabState {
  readonly tabs: readonly Tab[];
  readonly activeId: string | null;
}

export const NO_TABS: TabState = { tabs: [], activeId: null };

/** A note opened in place: the tab already showing it, else the active tab, else a new tab. */
export function openNoteRule(state: TabState, noteId: string, newTabId: () => string): TabState {
  const showing = state.tabs.find((tab) => tab.noteId === noteId);
  if (showing) return { tabs: state.tabs, activeId: showing.tabId };
  if (state.activeId !== null) {
    return { tabs: state.tabs.map((tab) => (tab.tabId === state.activeId ? { ...tab, noteId } : tab)), activeId: state.activeId };
  }
  return appendTab(state, { tabId: newTabId(), noteId });
}

export function appendTab(state: TabState, tab: Tab): TabState {
  return { tabs: [...state.tabs, tab], activeId: tab.tabId };
}

/** Removes a tab; the state afterwards carries the tab that is active then. */
export function closeTabRule(state: TabState, tabId: string): TabState {
  const index = state.tabs.findIndex((tab) => tab.tabId === tabId);
  if (index < 0) return state;
  const tabs = state.tabs.filter((tab) => tab.tabId !== tabId);
  if (tabs.length === 0) return NO_TABS;
  if (state.activeId !== tabId) return { tabs, activeId: state.activeId };
  return { tabs, activeId: tabs[Math.min(index, tabs.length - 1)].tabId };
}

/** Closes every tab showing the note, in list order. */
export function closeTabsOfNoteRule(state: TabState, noteId: string): TabState {
  let next = state;
  for (const tab of state.tabs) if (tab.noteId === noteId) next = closeTabRule(next, tab.tabId);
  return next;
}

/** Puts the dragged tab before the target, or right after it; the same state when nothing moves. */
export function moveTabRule(state: TabState, draggedId: string, targetId: string, after: boolean): TabState {
  if (draggedId === targetId) return state;
  const dragged = state.tabs.find((tab) => tab.tabId === draggedId);
  if (!dragged || !state.tabs.some((tab) => tab.tabId === targetId)) return state;
  const rest = state.tabs.filter((tab) => tab.tabId !== draggedId);
  const at = rest.findIndex((tab) => tab.tabId === targetId) + (after ? 1 : 0);
  const tabs = [...rest.slice(0, at), dragged, ...rest.slice(at)];
  if (tabs.every((tab, i) => tab === state.tabs[i])) return state;
  return { tabs, activeId: state.activeId };
}
