// Which screen is shown and the open tabs: the route store and the tab store.
import { createSignal } from "solid-js";
import {
  NO_TABS,
  appendTab,
  closeTabRule,
  closeTabsOfNoteRule,
  moveTabRule,
  openNoteRule,
  type Tab,
  type TabState,
} from "./tabRules";

export type RouteKind = "loading" | "onboarding" | "vault" | "editor";
export interface Route {
  readonly kind: RouteKind;
}

const [route, setRoute] = createSignal<Route>({ kind: "loading" });
const [tabState, setTabState] = createSignal<TabState>(NO_TABS);

// Tab ids are never reused while the page lives.
let tabCounter = 0;
function nextTabId(): string {
  tabCounter += 1;
  return `tab-${tabCounter}`;
}

export { route };
export const tabs = () => tabState().tabs;
export const activeTabId = () => tabState().activeId;
export function activeTab(): Tab | null {
  const state = tabState();
  return state.tabs.find((tab) => tab.tabId === state.activeId) ?? null;
}

export function openNoteInTab(noteId: string): void {
  setTabState((state) => openNoteRule(state, noteId, nextTabId));
}

/** Returns the tab active afterwards, or null. */
export function closeTab(tabId: string): string | null {
  setTabState((state) => closeTabRule(state, tabId));
  return tabState().activeId;
}

export function closeTabsOfNote(noteId: string): string | null {
  setTabState((state) => closeTabsOfNoteRule(state, noteId));
  return tabState().activeId;
}

export function moveTab(draggedId: string, targetId: string, after: boolean): void {
  setTabState((state) => moveTabRule(state, draggedId, targetId, after));
}

export function clearTabs(): void {
  setTabState(NO_TABS);
}

export function showOnboarding(): void {
  clearTabs();
  setRoute({ kind: "onboarding" });
}

export function showVault(): void {
  setRoute({ kind: "vault" });
}

export function openNote(noteId: string): void {
  openNoteInTab(noteId);
  setRoute({ kind: "editor" });
}

export function openNoteInNewTab(noteId: string): void {
  setTabState((state) => appendTab(state, { tabId: nextTabId(), noteId }));
  setRoute({ kind: "editor" });
}

export function newEmptyTab(): void {
  setTabState((state) => appendTab(state, { tabId: nextTabId(), noteId: null }));
  setRoute({ kind: "editor" });
}

export function showTab(tabId: string): void {
  if (tabState().tabs.some((tab) => tab.tabId === tabId)) setTabState((state) => ({ ...state, activeId: tabId }));
  setRoute({ kind: "editor" });
}

/** Whether the route shows an open vault (the vault view or the editor). */
export function inVault(): boolean {
  const kind = route().kind;
  return kind === "vault" || kind === "editor";
}
