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
});
