// The wikilink completion's candidates, loaded again whenever the vault reports changed notes.
import type { NoteSlug } from "@vantorel/core-bindings";
import { type Accessor, createResource } from "solid-js";
import type { CompletionCandidate } from "./context";
import { candidatesFromSlugs } from "./wikilinkCompletion";

export function createNoteCandidates(
  loadSlugs: () => Promise<readonly NoteSlug[]>,
  changeCounter: Accessor<number>,
): Accessor<CompletionCandidate[]> {
  const [slugs] = createResource(changeCounter, () => loadSlugs().catch(() => [] as NoteSlug[]), {
    initialValue: [],
  });
  return () => candidatesFromSlugs(slugs.latest ?? []);
}
