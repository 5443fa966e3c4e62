// The link graph's pure parts: sizes, tag colours, kept notes and links, zoom, fitting, label cuts.
import { describe, expect, it } from "vitest";
import { keptGraph, nodeColor, nodeRadius, tagPaletteIndex } from "./graphModel";
import { cutLabel } from "./labelText";
import { fitView, nodeAt, zoomAt, IDENTITY, type ViewTransform } from "./viewTransform";

describe("graph nodes", () => {
  it("grows the radius with the square root of the weight", () => {
    expect(nodeRadius(0)).toBe(6.5);
    expect(nodeRadius(3)).toBe(9);
  });

  it("colours by the first tag's hash and greys untagged notes", () => {
    const palette = ["p0", "p1", "p2", "p3", "p4"];
    expect(nodeColor(["ai", "x"], palette, "grey")).toBe(nodeColor(["ai", "y"], palette, "grey"));
    expect(nodeColor([], palette, "grey")).toBe("grey");
    // "ab": (97 × 31 + 98) = 3105, 3105 mod 5 = 0.
    expect(tagPaletteIndex("ab", 5)).toBe(0);
    // A long tag wraps modulo 2^32 instead of losing precision.
    let h = 0n;
    const long = "zettelkasten-and-more-".repeat(4);
    for (const c of long) h = (h * 31n + BigInt(c.charCodeAt(0))) % 2n ** 32n;
    expect(tagPaletteIndex(long, 5)).toBe(Number(h % 5n));
  });

  it("keeps the shown notes and only links between them", () => {
    const data = {
      nodes: [
        { id: "a", title: "A", tags: [], weight: 1 },
        { id: "b", title: "B", tags: [], weight: 2 },
        { id: "c", title: "C", tags: [], weight: 1 },
      ],
      edges: [
        { source: "a", target: "b" },
        { source: "b", target: "c" },
        { source: "a", target: "gone" },
      ],
    };
    const { nodes, links } = keptGraph(data, ["a", "b"]);
    expect(nodes.map((node) => node.id)).toEqual(["a", "b"]);
    expect(nodes.every((node) => node.x === undefined && node.y === undefined)).toBe(true);
    expect(links).toEqual([{ source: "a", target: "b" }]);
    expect(keptGraph(null, ["a"])).toEqual({ nodes: [], links: [] });
  });
});

describe("labels", () => {
  it.each([
    ["a".repeat(28), "a".repeat(28)],
    ["a".repeat(29), "a".repeat(27) + "…"],
    ["a".repeat(26) + "😀" + "bc", "a".repeat(26) + "😀" + "…"],
    // 56 UTF-16 units but 28 characters: whole.
    ["😀".repeat(28), "😀".repeat(28)],
  ])("cuts %j to 28 characters", (title, shown) => {
    expect(cutLabel(title, 28)).toBe(shown);
  });

  it("never leaves half a surrogate pair", () => {
    const title = "😀".repeat(30);
    const cut = cutLabel(title, 28);
    expect(Array.from(cut)).toHaveLength(28);
    expect(cut.startsWith("😀".repeat(27))).toBe(true);
  });
});

describe("view transform", () => {
  const steps = (deltaY: number, n: number) => {
    let view: ViewTransform = IDENTITY;
    for (let i = 0; i < n; i++) view = zoomAt(view, deltaY, 0, 0);
    return view.k;
  };

  it("zooms by 1.08 per wheel step between 0.15 and 4", () => {
    expect(steps(-1, 18)).toBeCloseTo(3.996, 3);
    expect(steps(-1, 19)).toBe(4);
    expect(steps(1, 24)).toBeCloseTo(0.1577, 4);
    expect(steps(1, 25)).toBe(0.15);
  });

  it("keeps the graph point under the pointer", () => {
    const start = { x: 30, y: -20, k: 1.3 };
    const view = zoomAt(start, -1, 200, 150);
    expect((200 - view.x) / view.k).toBeCloseTo((200 - start.x) / start.k, 9);
    expect((150 - view.y) / view.k).toBeCloseTo((150 - start.y) / start.k, 9);
  });

  it("fits the nodes' boxes centred, at most at scale 2 and at least 0.15", () => {
    const one = fitView([{ x: 10, y: 20 }], () => 5, 400, 300, 64)!;
    expect(one.k).toBe(2);
    expect(one.x + 10 * one.k).toBe(200);
    expect(one.y + 20 * one.k).toBe(150);
    const wide = fitView([{ x: -5000, y: 0 }, { x: 5000, y: 0 }], () => 5, 400, 300, 64)!;
    expect(wide.k).toBe(0.15);
    expect(fitView([{}], () => 5, 400, 300, 64)).toBeNull();
  });

  it("hits the nearest node within its radius", () => {
    const nodes = [
      { id: "far", x: 0, y: 0 },
      { id: "near", x: 6, y: 0 },
      { id: "unplaced" },
    ];
    expect(nodeAt(nodes, 5, 0, () => 9)?.id).toBe("near");
    expect(nodeAt(nodes, 20, 0, () => 9)).toBeNull();
    expect(nodeAt(nodes, 15, 0, () => 9)?.id).toBe("near");
  });
});
