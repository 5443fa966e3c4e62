// The semantic map's data: layout points and links, cluster colours, the cluster pull and label placement.
import { forceCenter, forceLink, forceSimulation, type SimulationNodeDatum } from "d3-force";
import type { VectorMap } from "@vantorel/core-bindings";
import { cutLabel } from "./labelText";
import { collideForce, manyBodyForce } from "./packedForces";
import type { ViewTransform } from "./viewTransform";

// Positions and velocities are the simulation's own fields.
export interface MapPoint extends SimulationNodeDatum {
  readonly note_id: string;
  readonly title: string;
  readonly cluster: number;
}

export interface MapLink {
  source: MapPoint | string;
  target: MapPoint | string;
}

export const POINT_RADIUS = 5;
export const HOVERED_POINT_RADIUS = 7;
export const HIT_RADIUS = 9;
export const MAP_LABEL_LENGTH = 24;
const LABEL_HEIGHT = 13;

/** Whole degrees: cluster 0 → 0, 1 → 138, 3 → 53. */
export function clusterHue(cluster: number): number {
  return Math.round((cluster * 137.508) % 360);
}

export function clusterColor(cluster: number): string {
  return `hsl(${clusterHue(cluster)}, 62%, 56%)`;
}

/**
 * Points carry no position, so the layout seeds them around the origin (the answer's own
 * coordinates are not used); edges naming a missing position are dropped.
 */
export function mapLayout(map: VectorMap): { points: MapPoint[]; links: MapLink[] } {
  const points: MapPoint[] = map.points.map((point) => ({ note_id: point.note_id, title: point.title, cluster: point.cluster }));
  const inRange = (index: number) => Number.isInteger(index) && index >= 0 && index < points.length;
  const links = map.edges.filter((edge) => inRange(edge.a) && inRange(edge.b)).map((edge) => ({ source: points[edge.a].note_id, target: points[edge.b].note_id }));
  return { points, links };
}

/** A force pulling every point towards its cluster's centroid, 0.22 × alpha of the gap per tick. */
export function clusterPull(strength = 0.22) {
  let points: MapPoint[] = [];
  const force = (alpha: number) => {
    const sums = new Map<number, { x: number; y: number; n: number }>();
    for (const point of points) {
      if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) continue;
      const sum = sums.get(point.cluster) ?? { x: 0, y: 0, n: 0 };
      sum.x += point.x!;
      sum.y += point.y!;
      sum.n += 1;
      sums.set(point.cluster, sum);
    }
    for (const point of points) {
      const sum = sums.get(point.cluster);
      if (!sum || !Number.isFinite(point.x) || !Number.isFinite(point.y)) continue;
      point.vx = (point.vx ?? 0) + (sum.x / sum.n - point.x!) * strength * alpha;
      point.vy = (point.vy ?? 0) + (sum.y / sum.n - point.y!) * strength * alpha;
    }
  };
  force.initialize = (nodes: MapPoint[]) => {
    points = nodes;
  };
  return force;
}

/** The force layout of the map's points with the cluster pull, centred in a canvas of the given size; it starts at once. */
export function mapSimulation(points: MapPoint[], links: MapLink[], width: number, height: number) {
  return forceSimulation(points)
    .force("link", forceLink<MapPoint, MapLink & { source: MapPoint; target: MapPoint }>(links as never).id((point) => point.note_id).distance(30).strength(0.5))
    .force("charge", manyBodyForce<MapPoint>(-90))
    .force("center", forceCenter<MapPoint>(width / 2, height / 2))
    .force("collide", collideForce<MapPoint>(POINT_RADIUS + 3))
    .force("cluster", clusterPull())
    .alphaDecay(0.04);
}

export interface PlacedLabel {
  readonly text: string;
  readonly x: number;
  readonly y: number;
  readonly hovered: boolean;
}

export interface LabelPass {
  readonly points: readonly MapPoint[];
  readonly hovered: MapPoint | null;
  /** The hovered point's neighbours, in data order, without the hovered point itself. */
  readonly neighbours: readonly MapPoint[];
  readonly view: ViewTransform;
  readonly width: number;
  readonly height: number;
  readonly measure: (text: string) => number;
}

/**
 * The labels to draw this frame, in screen pixels: with a hover its own label (always) and its
 * neighbours', else every point's; off-canvas ones are never measured, and a label whose box
 * overlaps one already placed is skipped.
 */
export function placeLabels(pass: LabelPass): PlacedLabel[] {
  const { view, width, height } = pass;
  const candidates = pass.hovered ? [pass.hovered, ...pass.neighbours] : pass.points;
  const boxes: number[] = [];
  const placed: PlacedLabel[] = [];
  for (const point of candidates) {
    if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) continue;
    const sx = view.x + point.x! * view.k;
    const sy = view.y + point.y! * view.k;
    if (sx < -60 || sx > width + 60 || sy < -16 || sy > height + 16) continue;
    const forced = point === pass.hovered;
    const text = pass.hovered ? point.title : cutLabel(point.title, MAP_LABEL_LENGTH);
    const w = pass.measure(text);
    const left = sx - w / 2 - 2;
    const right = sx + w / 2 + 2;
    const top = sy + POINT_RADIUS * view.k + 3;
    const bottom = top + LABEL_HEIGHT;
    if (!forced && overlapsAny(boxes, left, right, top, bottom)) continue;
    boxes.push(left, right, top, bottom);
    placed.push({ text, x: sx, y: top, hovered: forced });
  }
  return placed;
}

function overlapsAny(boxes: readonly number[], left: number, right: number, top: number, bottom: number): boolean {
  for (let i = 0; i < boxes.length; i += 4) {
    if (left < boxes[i + 1] && right > boxes[i] && top < boxes[i + 3] && bottom > boxes[i + 2]) return true;
  }
  return false;
}

/** Measures label texts once each: the font never changes within a view. */
export function cachedMeasure(measure: (text: string) => number): (text: string) => number {
  const widths = new Map<string, number>();
  return (text) => {
    let width = widths.get(text);
    if (width === undefined) {
      width = measure(text);
      widths.set(text, width);
    }
    return width;
  };
}
