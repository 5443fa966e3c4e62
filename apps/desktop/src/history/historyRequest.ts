// The one slot through which a view opens the version history panel; empty while the panel is closed.
import { createSignal } from "solid-js";

export interface HistoryLabels {
  readonly title: string;
  readonly empty: string;
  readonly current: string;
  readonly restore: string;
  readonly compareHint: string;
}

export interface HistoryRequest {
  readonly noteId: string;
  /** The opener's current text, unsaved changes included: what versions are compared with. */
  readonly currentBody: string;
  /** Called with the selected version's text; the panel closes after. */
  readonly onRestore: (text: string) => void;
  readonly labels: HistoryLabels;
}

const [request, setRequest] = createSignal<HistoryRequest | null>(null);

/** The open request (reactive), or null while the panel is closed. */
export const historyRequest = request;

/** Replaces any open request: the panel loads the versions afresh. */
export function openHistoryPanel(next: HistoryRequest): void {
  setRequest(next);
}

export function closeHistoryPanel(): void {
  setRequest(null);
}
