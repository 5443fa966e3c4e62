// The semantic map's pure parts: cluster colours, layout links, the cluster pull, label placement and when the map is asked for.
import { describe, expect, it, vi } from "vitest";
import type { VectorMap } from "@vantorel/core-bindings";
import { cachedMeasure, clusterColor, clusterHue, clusterPull, mapLayout, placeLabels, type MapPoint } from "./mapModel";
import { MapRequests } from "./mapRequests";

const point = (note_id: string, title = note_id, cluster = 0) => ({ note_id, title, path: `${note_id}.md`, x: 99, y: -99, cluster });

describe("map data", () => {
  it("gives clusters golden-angle hues", () => {
    expect([0, 1, 3].map(clusterHue)).toEqual([0, 138, 53]);
    expect(clusterColor(1)).toBe("hsl(138, 62%, 56%)");
  });

  it("leaves the answer's coordinates unused and drops edges naming a missing position", () => {
    const map: VectorMap = {
      points: Array.from({ length: 10 }, (_, i) => point(`n${i}`)),
      edges: [
        { a: 0, b: 9 },
        { a: 3, b: 10 },
      ],
    };
    const { points, links } = mapLayout(map);
    expect(points.every((p) => p.x === undefined && p.y === undefined)).toBe(true);
    expect(links).toEqual([{ source: "n0", target: "n9" }]);
  });

  it("pulls each point towards its cluster's centroid in proportion to alpha", () => {
    const points: MapPoint[] = [
      { note_id: "a", title: "a", cluster: 1, x: 0, y: 0, vx: 0, vy: 0 },
      { note_id: "b", title: "b", cluster: 1, x: 10, y: 20, vx: 0, vy: 0 },
      { note_id: "c", title: "c", cluster: 2, x: 100, y: 100, vx: 1, vy: 1 },
    ];
    const force = clusterPull();
    force.initialize(points);
    force(0.5);
    expect(points[0].vx).toBeCloseTo(5 * 0.22 * 0.5);
    expect(points[1].vy).toBeCloseTo(-10 * 0.22 * 0.5);
    expect(points[2]).toMatchObject({ vx: 1, vy: 1 });
  });
});

describe("map labels", () => {
  const view = { x: 0, y: 0, k: 1 };
  const at = (note_id: string, x: number, y: number, title = note_id): MapPoint => ({ note_id, title, cluster: 0, x, y });
  const pass = (points: MapPoint[], hovered: MapPoint | null = null, neighbours: MapPoint[] = []) =>
    placeLabels({ points, hovered, neighbours, view, width: 800, height: 600, measure: (text) => text.length * 6 });

  it("cuts titles over 24 characters unless the point is in the hovered neighbourhood", () => {
    const whole = at("w", 100, 100, "b".repeat(24));
    const long = at("l", 100, 300, "c".repeat(25));
    expect(pass([whole, long]).map((label) => label.text)).toEqual(["b".repeat(24), "c".repeat(23) + "…"]);
    expect(pass([whole, long], whole, [long]).map((label) => label.text)).toEqual(["b".repeat(24), "c".repeat(25)]);
  });

  it("skips an overlapping label, hides others while hovering, and forces the hovered one", () => {
    const first = at("first", 100, 100);
    const second = at("second", 100, 100);
    const apart = at("apart", 400, 400);
    expect(pass([first, second, apart]).map((label) => label.text)).toEqual(["first", "apart"]);
    const hovered = pass([first, second, apart], second, [first]);
    expect(hovered.map((label) => [label.text, label.hovered])).toEqual([["second", true]]);
    // The hovered label wins its place; a neighbour in the way of it is the one skipped.
    const withNeighbour = pass([first, second, apart], second, [apart, first]);
    expect(withNeighbour.map((label) => label.text)).toEqual(["second", "apart"]);
  });

  it("neither measures nor draws labels far off the canvas", () => {
    const measure = vi.fn((text: string) => text.length);
    const labels = placeLabels({ points: [at("off", -61, 10), at("below", 10, 617), at("in", 10, 10)], hovered: null, neighbours: [], view, width: 800, height: 600, measure });
    expect(labels.map((label) => label.text)).toEqual(["in"]);
    expect(measure).toHaveBeenCalledTimes(1);
  });

  it("measures each text once", () => {
    const measure = vi.fn((text: string) => text.length);
    const cached = cachedMeasure(measure);
    cached("alpha");
    cached("alpha");
    cached("beta");
    expect(measure).toHaveBeenCalledTimes(2);
  });
});

describe("map requests", () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const setUp = (answers: (VectorMap | null | Error)[]) => {
    const asked: string[][] = [];
    const shown: VectorMap[] = [];
    const requests = new MapRequests(
      async (ids) => {
        asked.push(ids);
        const answer = answers.shift() ?? { points: [], edges: [] };
        if (answer instanceof Error) throw answer;
        return answer;
      },
      (map) => shown.push(map),
    );
    return { requests, asked, shown };
  };
  const full: VectorMap = { points: [point("a"), point("b")], edges: [] };

  it("asks again when the ids' order changes, not on an unchanged refresh of a full map", async () => {
    const { requests, asked } = setUp([full, full]);
    expect(requests.show(["a", "b"])).toBe(true);
    await settle();
    expect(requests.show(["a", "b"])).toBe(false);
    expect(requests.nudge()).toBe(false);
    expect(requests.show(["b", "a"])).toBe(true);
    expect(asked).toEqual([["a", "b"], ["b", "a"]]);
  });

  it.each([
    ["empty", { points: [], edges: [] } as VectorMap],
    ["failed", null],
    ["thrown", new Error("down")],
  ])("asks again on a refresh while the last answer was %s", async (_name, first) => {
    const { requests, asked, shown } = setUp([first, full]);
    requests.show(["a", "b"]);
    await settle();
    expect(shown.at(-1)?.points).toEqual([]);
    expect(requests.nudge()).toBe(true);
    await settle();
    expect(shown.at(-1)).toBe(full);
    expect(requests.nudge()).toBe(false);
    expect(asked).toHaveLength(2);
  });

  it("asks again while an answer is awaited, and only the newest answer is shown", async () => {
    let release!: (map: VectorMap) => void;
    const shown: VectorMap[] = [];
    let calls = 0;
    const requests = new MapRequests(
      (ids) => {
        calls++;
        return calls === 1 ? new Promise((resolve) => (release = resolve)) : Promise.resolve(full);
      },
      (map) => shown.push(map),
    );
    requests.show(["a", "b"]);
    expect(requests.nudge()).toBe(true);
    await settle();
    release({ points: [], edges: [] });
    await settle();
    expect(shown).toEqual([full]);
  });
});
