// The two canvas views rendered without a window: their messages, and the map asked again once embedding ends.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { VectorMap } from "@vantorel/core-bindings";

let graphAnswer: () => Promise<unknown> = async () => ({ status: "ok", data: { nodes: [], edges: [] } });
const mapAnswers: VectorMap[] = [];
const mapCalls: string[][] = [];
const progressHandlers: ((event: { payload: { pending: number; active: number } }) => void)[] = [];
vi.mock("@vantorel/core-bindings", () => ({
  commands: {
    graphData: () => graphAnswer(),
    vectorMap: async (ids: string[]) => {
      mapCalls.push(ids);
      return { status: "ok", data: mapAnswers.shift() ?? { points: [], edges: [] } };
    },
  },
}));
vi.mock("@vantorel/ipc", () => ({
  invoke: async () => null,
  listen: async (event: string, handler: (typeof progressHandlers)[number]) => {
    if (event === "embed://progress") progressHandlers.push(handler);
    return async () => {};
  },
}));

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
  document.body.innerHTML = "";
  mapAnswers.length = 0;
  mapCalls.length = 0;
  progressHandlers.length = 0;
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const message = () => document.querySelector("[data-canvas-message]")?.textContent ?? null;

async function mount(view: "graph" | "vector", ids: string[]) {
  vi.resetModules();
  const { render } = await import("solid-js/web");
  const { createSignal } = await import("solid-js");
  const { GraphView } = await import("./GraphView");
  const { VectorMapView } = await import("./VectorMapView");
  const stores = await import("../app/stores");
  const [notes, setNotes] = createSignal(ids.map((id) => ({ id })));
  const root = document.createElement("div");
  document.body.appendChild(root);
  dispose = render(() => (view === "graph" ? <GraphView notes={notes()} onOpen={() => {}} /> : <VectorMapView notes={notes()} onOpen={() => {}} />), root);
  return { stores, setNotes };
}

describe("graph view", () => {
  it("says so when the filter leaves no note", async () => {
    await mount("graph", []);
    await settle();
    expect(message()).toBe("No notes to display.");
  });

  it("shows the load error when the command throws, and nothing for an error result", async () => {
    graphAnswer = async () => {
      throw new Error("gone");
    };
    await mount("graph", ["a"]);
    await settle();
    expect(message()).toBe("Failed to load graph.");
    graphAnswer = async () => ({ status: "error", error: { kind: "NoVault", message: "x", retriable: false } });
    dispose?.();
    document.body.innerHTML = "";
    await mount("graph", ["a"]);
    await settle();
    expect(message()).toBeNull();
  });
});

describe("vector map view", () => {
  const full: VectorMap = { points: [{ note_id: "a", title: "A", path: "a.md", x: 0, y: 0, cluster: 0 }], edges: [] };

  it("leaves the empty text once embedding drains and the map has points", async () => {
    mapAnswers.push({ points: [], edges: [] }, full);
    await mount("vector", ["a"]);
    expect(message()).toBe("Computing the map…");
    await settle();
    expect(message()).toBe("No notes have embeddings yet. The map appears once embedding finishes.");
    progressHandlers.forEach((handler) => handler({ payload: { pending: 3, active: 1 } }));
    expect(mapCalls).toHaveLength(1);
    progressHandlers.forEach((handler) => handler({ payload: { pending: 0, active: 0 } }));
    await settle();
    expect(mapCalls).toEqual([["a"], ["a"]]);
    expect(message()).toBeNull();
  });

  it("asks again on a new order, and not on a refresh that keeps a full map", async () => {
    mapAnswers.push(full, full);
    const { stores, setNotes } = await mount("vector", ["a", "b"]);
    await settle();
    stores.refresh();
    await settle();
    expect(mapCalls).toEqual([["a", "b"]]);
    setNotes([{ id: "b" }, { id: "a" }]);
    await settle();
    expect(mapCalls).toEqual([["a", "b"], ["b", "a"]]);
  });
});
