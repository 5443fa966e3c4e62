// Draws nodes and links in a few batched paths, one per colour and opacity, so that thousands of
// nodes cost a handful of fills and strokes per frame; what lies wholly off the canvas is left out.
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

  const seen = visibleBox(view, size);
  ctx.lineWidth = 1 / view.k;
  const touching = new Path2D();
  const others = new Path2D();
  for (const link of links) {
    const a = link.source;
    const b = link.target;
    if (typeof a === "string" || typeof b === "string" || !placed(a) || !placed(b)) continue;
    if (bothBeyondOneSide(seen, a.x!, a.y!, b.x!, b.y!)) continue;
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

  // Paths by colour, for nodes at full opacity and for those dimmed by the hover.
  const groups = [new Map<string, Path2D>(), new Map<string, Path2D>()];
  for (const node of nodes) {
    if (!placed(node)) continue;
    const r = style.radiusOf(node);
    const x = node.x!;
    const y = node.y!;
    if (x + r < seen.left || x - r > seen.right || y + r < seen.top || y - r > seen.bottom) continue;
    const color = style.colorOf(node);
    const byColor = groups[hovered !== null && !near.has(node) ? 1 : 0];
    let path = byColor.get(color);
    if (!path) {
      path = new Path2D();
      byColor.set(color, path);
    }
    path.moveTo(x + r, y);
    path.arc(x, y, r, 0, Math.PI * 2);
  }
  groups.forEach((byColor, dimmed) => {
    ctx.globalAlpha = dimmed ? 0.2 : 1;
    for (const [color, path] of byColor) {
      ctx.fillStyle = color;
      ctx.fill(path);
    }
  });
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

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The canvas in graph units. */
function visibleBox(view: ViewTransform, size: { width: number; height: number }): Box {
  return { left: -view.x / view.k, right: (size.width - view.x) / view.k, top: -view.y / view.k, bottom: (size.height - view.y) / view.k };
}

/** A segment whose two ends lie beyond the same edge of the box cannot cross it. */
function bothBeyondOneSide(box: Box, ax: number, ay: number, bx: number, by: number): boolean {
  return (ax < box.left && bx < box.left) || (ax > box.right && bx > box.right) || (ay < box.top && by < box.top) || (ay > box.bottom && by > box.bottom);
}

export function placed(node: NetNode): boolean {
  return Number.isFinite(node.x) && Number.isFinite(node.y);
}
