// Drawing batches: thousands of nodes and links cost a few fills and strokes, split by colour and opacity.
import { afterEach, describe, expect, it, vi } from "vitest";
import { drawNetwork, neighbourhood } from "./drawNetwork";
import type { CanvasColors } from "./themeColors";

class RecordingPath {
  segments = 0;
  moveTo() {
    this.segments++;
  }
  lineTo() {}
  arc() {}
}

function recordingContext() {
  const calls: { op: string; style: string; alpha: number; segments: number }[] = [];
  const ctx = {
    fillStyle: "",
    strokeStyle: "",
    globalAlpha: 1,
    lineWidth: 1,
    fillRect: () => {},
    save: () => {},
    restore: () => {},
    translate: () => {},
    scale: () => {},
    beginPath: () => {},
    arc: () => {},
    fill(path?: RecordingPath) {
      calls.push({ op: "fill", style: this.fillStyle, alpha: this.globalAlpha, segments: path?.segments ?? 0 });
    },
    stroke(path?: RecordingPath) {
      calls.push({ op: "stroke", style: this.strokeStyle, alpha: this.globalAlpha, segments: path?.segments ?? 1 });
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

const colors: CanvasColors = {
  surface: "white",
  accent: "accent",
  edge: "edge",
  textPrimary: "primary",
  textSecondary: "secondary",
  textTertiary: "tertiary",
  font: "sans-serif",
  palette: ["p0", "p1", "p2", "p3", "p4"],
};

afterEach(() => vi.unstubAllGlobals());

describe("batched drawing", () => {
  const nodes = Array.from({ length: 10000 }, (_, i) => ({ id: i, x: i % 100, y: Math.floor(i / 100) }));
  const links = nodes.slice(1).map((node, i) => ({ source: nodes[i], target: node }));
  const style = { colorOf: (node: { id: number }) => `p${node.id % 5}`, radiusOf: () => 5, fadedEdgeAlpha: 0.15, edgeAlpha: 0.85 };
  const size = { width: 800, height: 600 };

  it("draws 10,000 nodes and links in one path per colour", () => {
    vi.stubGlobal("Path2D", RecordingPath);
    const { ctx, calls } = recordingContext();
    drawNetwork(ctx, { x: 0, y: 0, k: 1 }, size, nodes, links, null, new Set(), colors, style);
    expect(calls.filter((call) => call.op === "stroke")).toEqual([{ op: "stroke", style: "edge", alpha: 0.85, segments: 9999 }]);
    const fills = calls.filter((call) => call.op === "fill");
    expect(fills).toHaveLength(5);
    expect(fills.reduce((sum, call) => sum + call.segments, 0)).toBe(10000);
  });

  it("splits the hovered node's links and neighbourhood from the faded rest", () => {
    vi.stubGlobal("Path2D", RecordingPath);
    const { ctx, calls } = recordingContext();
    const hovered = nodes[50];
    const near = neighbourhood(links, hovered);
    expect([...near].map((node) => node.id).sort()).toEqual([49, 50, 51]);
    drawNetwork(ctx, { x: 0, y: 0, k: 1 }, size, nodes, links, hovered, near, colors, style);
    const strokes = calls.filter((call) => call.op === "stroke");
    expect(strokes).toEqual([
      { op: "stroke", style: "edge", alpha: 0.15, segments: 9997 },
      { op: "stroke", style: "accent", alpha: 0.85, segments: 2 },
      { op: "stroke", style: "primary", alpha: 1, segments: 1 },
    ]);
    const bright = calls.filter((call) => call.op === "fill" && call.alpha === 1);
    expect(bright.reduce((sum, call) => sum + call.segments, 0)).toBe(3);
    expect(calls.filter((call) => call.op === "fill").length).toBeLessThanOrEqual(10);
  });

  it("leaves out nodes wholly off the canvas and links that cannot cross it", () => {
    vi.stubGlobal("Path2D", RecordingPath);
    const { ctx, calls } = recordingContext();
    const at = (id: number, x: number, y: number) => ({ id: id * 5, x, y });
    const [west, east, northWest, southWest, middle, rim, beyondRim] = [
      at(0, -100, 300), at(1, 900, 300), at(2, -100, -100), at(3, -50, 700), at(4, 400, 300), at(5, 805, 300), at(6, 806, 300),
    ];
    const fixture = [west, east, northWest, southWest, middle, rim, beyondRim];
    const crossing = [
      { source: west, target: east }, // both ends off, on opposite sides: it spans the canvas
      { source: northWest, target: southWest }, // both left of the canvas
      { source: beyondRim, target: east }, // both right of it
      { source: middle, target: northWest },
    ];
    drawNetwork(ctx, { x: 0, y: 0, k: 1 }, size, fixture, crossing, null, new Set(), colors, style);
    expect(calls.filter((call) => call.op === "stroke").map((call) => call.segments)).toEqual([2]);
    // Only the middle node and the one whose circle reaches the right edge.
    expect(calls.filter((call) => call.op === "fill").map((call) => call.segments)).toEqual([2]);

    // Zoomed out so the canvas covers all of them: every node is drawn.
    const zoomed = recordingContext();
    drawNetwork(zoomed.ctx, { x: 400, y: 300, k: 0.25 }, size, fixture, crossing, null, new Set(), colors, style);
    expect(zoomed.calls.filter((call) => call.op === "fill").reduce((sum, call) => sum + call.segments, 0)).toBe(7);
  });
});
