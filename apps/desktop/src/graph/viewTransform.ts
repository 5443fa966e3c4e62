// The pan-and-zoom transform of a canvas view: wheel zoom about the pointer, fitting a box, hit tests.

/** screen = graph × k + (x, y). */
export interface ViewTransform {
  readonly x: number;
  readonly y: number;
  readonly k: number;
}

export const IDENTITY: ViewTransform = { x: 0, y: 0, k: 1 };
const ZOOM_STEP = 1.08;
const MIN_ZOOM = 0.15;
const MAX_ZOOM = 4;
const MAX_FIT_ZOOM = 2;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** One wheel step at the screen point (px, py), which keeps the same graph point under it. */
export function zoomAt(view: ViewTransform, deltaY: number, px: number, py: number): ViewTransform {
  const k = clamp(deltaY < 0 ? view.k * ZOOM_STEP : view.k / ZOOM_STEP, MIN_ZOOM, MAX_ZOOM);
  const gx = (px - view.x) / view.k;
  const gy = (py - view.y) / view.k;
  return { x: px - gx * k, y: py - gy * k, k };
}

export function toGraph(view: ViewTransform, sx: number, sy: number): { x: number; y: number } {
  return { x: (sx - view.x) / view.k, y: (sy - view.y) / view.k };
}

export interface Placed {
  x?: number;
  y?: number;
}

const isPlaced = (node: Placed): node is { x: number; y: number } => Number.isFinite(node.x) && Number.isFinite(node.y);

/**
 * The transform that shows every placed node's box [x ± r] × [y ± r] centred, leaving `margin`
 * pixels in all, at a scale of at most 2; null when nothing is placed.
 */
export function fitView<T extends Placed>(nodes: readonly T[], radius: (node: T) => number, width: number, height: number, margin: number): ViewTransform | null {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const node of nodes) {
    if (!isPlaced(node)) continue;
    const r = radius(node);
    left = Math.min(left, node.x - r);
    right = Math.max(right, node.x + r);
    top = Math.min(top, node.y - r);
    bottom = Math.max(bottom, node.y + r);
  }
  if (left === Infinity) return null;
  const w = Math.max(1, right - left);
  const h = Math.max(1, bottom - top);
  const k = clamp(Math.min((width - margin) / w, (height - margin) / h, MAX_FIT_ZOOM), MIN_ZOOM, MAX_FIT_ZOOM);
  const cx = (left + right) / 2;
  const cy = (top + bottom) / 2;
  return { x: width / 2 - cx * k, y: height / 2 - cy * k, k };
}

/** The placed node nearest to (gx, gy) whose centre lies within its hit radius, or null. */
export function nodeAt<T extends Placed>(nodes: readonly T[], gx: number, gy: number, hitRadius: (node: T) => number): T | null {
  let best: T | null = null;
  let bestDistance = Infinity;
  for (const node of nodes) {
    if (!isPlaced(node)) continue;
    const distance = Math.hypot(node.x - gx, node.y - gy);
    if (distance <= hitRadius(node) && distance < bestDistance) {
      best = node;
      bestDistance = distance;
    }
  }
  return best;
}
