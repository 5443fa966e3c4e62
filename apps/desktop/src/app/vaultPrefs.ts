// The vault view's shared stores: presentation preferences, the note filter and the change counter.
import { createSignal } from "solid-js";
import type { NoteSort } from "@vantorel/core-bindings";
import { storedChoice } from "./storedChoice";

export const VAULT_VIEWS = ["card", "list", "calendar", "timeline", "graph", "vector"] as const;
export type VaultViewKind = (typeof VAULT_VIEWS)[number];
export const NOTE_SORTS: readonly NoteSort[] = ["UpdatedDesc", "CreatedDesc", "TitleAsc", "WordCountDesc"];
export const DENSITIES = ["compact", "comfortable", "spacious"] as const;
export type Density = (typeof DENSITIES)[number];

export const [vaultView, setVaultView] = storedChoice<VaultViewKind>("vantorel.vault.view", VAULT_VIEWS, "card");
export const [vaultSort, setVaultSort] = storedChoice<NoteSort>("vantorel.vault.sort", NOTE_SORTS, "UpdatedDesc");
export const [vaultDensity, setVaultDensity] = storedChoice<Density>("vantorel.vault.density", DENSITIES, "comfortable");

/** At most one field is set at a time. */
export interface VaultFilter {
  readonly folder: string | null;
  readonly tag: string | null;
  readonly trash: boolean;
  readonly starred: boolean;
}
const NO_FILTER: VaultFilter = { folder: null, tag: null, trash: false, starred: false };
const [filter, setFilter] = createSignal<VaultFilter>(NO_FILTER);

export const vaultFilter = filter;
export const filterFolder = () => filter().folder;
export const filterTag = () => filter().tag;
export const filterTrash = () => filter().trash;
export const filterStarred = () => filter().starred;

/** A folder, or null for all notes. */
export function setFilterFolder(folder: string | null): void {
  setFilter({ ...NO_FILTER, folder });
}
export function setFilterTag(tag: string | null): void {
  setFilter({ ...NO_FILTER, tag });
}
export function setFilterTrash(trash: boolean): void {
  setFilter((current) => (trash ? { ...NO_FILTER, trash } : { ...current, trash }));
}
export function setFilterStarred(starred: boolean): void {
  setFilter((current) => (starred ? { ...NO_FILTER, starred } : { ...current, starred }));
}

/** The payload of "vault://changed", as sent. */
export interface VaultChanges {
  readonly inserted: readonly string[];
  readonly updated: readonly string[];
  readonly deleted: readonly string[];
  readonly renamed: readonly { readonly from: string; readonly to: string }[];
}
const [lastChange, setLastChange] = createSignal<VaultChanges | null>(null);
const [changeCount, setChangeCount] = createSignal(0);

export const changePayload = lastChange;
export const changeCounter = changeCount;
export function recordChange(payload: VaultChanges): void {
  setLastChange(() => payload);
  setChangeCount((count) => count + 1);
}
