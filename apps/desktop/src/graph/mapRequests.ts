// When the semantic map is asked for: on a new list of shown ids, and again after a refresh or the
// end of embedding while the last answer had no point, failed, or has not come back yet.
import type { VectorMap } from "@vantorel/core-bindings";

export const EMPTY_MAP: VectorMap = { points: [], edges: [] };

type Outcome = "awaiting" | "empty" | "failed" | "shown";

export class MapRequests {
  private key: string | null = null;
  private ids: string[] = [];
  private outcome: Outcome = "awaiting";
  private latest = 0;

  /** `fetchMap` answers null for an error result; `onAnswer` receives the newest answer only. */
  constructor(
    private readonly fetchMap: (ids: string[]) => Promise<VectorMap | null>,
    private readonly onAnswer: (map: VectorMap) => void,
  ) {}

  /** The shown ids in their order; asks only when their key changed. Returns whether it asked. */
  show(ids: readonly string[]): boolean {
    const key = ids.join(",");
    if (key === this.key) return false;
    this.key = key;
    this.ids = [...ids];
    void this.ask();
    return true;
  }

  /** A vault refresh, or embedding drained: a map with points stays, anything else is asked again. */
  nudge(): boolean {
    if (this.key === null || this.outcome === "shown") return false;
    void this.ask();
    return true;
  }

  private async ask(): Promise<void> {
    const request = ++this.latest;
    this.outcome = "awaiting";
    let map: VectorMap | null;
    try {
      map = await this.fetchMap(this.ids);
    } catch {
      map = null;
    }
    if (request !== this.latest) return;
    this.outcome = map === null ? "failed" : map.points.length > 0 ? "shown" : "empty";
    this.onAnswer(map ?? EMPTY_MAP);
  }
}
