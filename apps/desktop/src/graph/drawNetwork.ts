// Draws nodes and links in a few batched paths, one per colour and opacity, so that thousands of
// nodes cost a handful of fills and strokes per frame.
import type { CanvasColors } from "./themeColors";
import type { ViewTransform } from "./viewTransform";

export interface NetNode {
  x?: number;
  y?: number;
}
export interface NetLink<N> {
  source: N | string;
  target: N | string;
}

export interface NetworkStyle<N> {
  readonly colorOf: (node: N) => string;
  readonly radiusOf: (node: N) => number;
  /** Edge opacity while another node is hovered, and otherwise. */
  readonly fadedEdgeAlpha: number;
  readonly edgeAlpha: number;
}

/** The hovered node and every node linked to it. */
export function neighbourhood<N>(links: readonly NetLink<N>[], hovered: N | null): Set<N> {
  const near = new Set<N>();
  if (hovered === null) return near;
  near.add(hovered);
  for (const link of links) {
    if (link.source === hovered && typeof link.target !== "string") near.add(link.target);
    if (link.target === hovered && typeof link.source !== "string") near.add(link.source);
  }
  return near;
}

/** Fills the background, then draws links and nodes in graph units (the view applied). */
export function drawNetwork<N extends NetNode>(
  ctx: CanvasRenderingContext2D,
  view: ViewTransform,
  size: { width: number; height: number },
  nodes: readonly N[],
  links: readonly NetLink<N>[],
  hovered: N | null,
  near: Set<N>,
  colors: CanvasColors,
  style: NetworkStyle<N>,
): void {
  ctx.fillStyle = colors.surface;
  ctx.fillRect(0, 0, size.width, size.height);
  ctx.save();
  ctx.translate(view.x, view.y);
  ctx.scale(view.k, view.k);

  ctx.lineWidth = 1 / view.k;
  const touching = new Path2D();
  const others = new Path2D();
  for (const link of links) {
    const a = link.source;
    const b = link.target;
    if (typeof a === "string" || typeof b === "string" || !placed(a) || !placed(b)) continue;
    const path = hovered !== null && (a === hovered || b === hovered) ? touching : others;
    path.moveTo(a.x!, a.y!);
    path.lineTo(b.x!, b.y!);
  }
  ctx.globalAlpha = hovered === null ? style.edgeAlpha : style.fadedEdgeAlpha;
  ctx.strokeStyle = colors.edge;
  ctx.stroke(others);
  if (hovered !== null) {
    ctx.globalAlpha = style.edgeAlpha;
    ctx.strokeStyle = colors.accent;
    ctx.stroke(touching);
  }

  const groups = new Map<string, { path: Path2D; color: string; alpha: number }>();
  for (const node of nodes) {
    if (!placed(node)) continue;
    const color = style.colorOf(node);
    const alpha = hovered !== null && !near.has(node) ? 0.2 : 1;
    const key = `${alpha}|${color}`;
    let group = groups.get(key);
    if (!group) {
      group = { path: new Path2D(), color, alpha };
      groups.set(key, group);
    }
    const r = style.radiusOf(node);
    group.path.moveTo(node.x! + r, node.y!);
    group.path.arc(node.x!, node.y!, r, 0, Math.PI * 2);
  }
  for (const group of groups.values()) {
    ctx.globalAlpha = group.alpha;
    ctx.fillStyle = group.color;
    ctx.fill(group.path);
  }
  ctx.globalAlpha = 1;
  if (hovered !== null && placed(hovered)) {
    ctx.beginPath();
    ctx.arc(hovered.x!, hovered.y!, style.radiusOf(hovered), 0, Math.PI * 2);
    ctx.lineWidth = 2 / view.k;
    ctx.strokeStyle = colors.textPrimary;
    ctx.stroke();
  }
  ctx.restore();
}

export function placed(node: NetNode): boolean {
  return Number.isFinite(node.x) && Number.isFinite(node.y);
}
