// A force-laid-out canvas scene: device-pixel sizing, the frame loop, fitting once, wheel zoom, pan,
// node drag, hover and click-to-open. The views supply the layout's kind, its nodes and links, and the drawing.
import { startLayout } from "./forceLayout";
import type { LayoutKind, LayoutLink } from "./layoutSimulation";
import { fitView, nodeAt, toGraph, zoomAt, IDENTITY, type ViewTransform } from "./viewTransform";

export interface SceneNode {
  x?: number;
  y?: number;
  fx?: number | null;
  fy?: number | null;
}

export interface Frame<N> {
  readonly ctx: CanvasRenderingContext2D;
  readonly view: ViewTransform;
  readonly width: number;
  readonly height: number;
  readonly hovered: N | null;
}

export interface SceneSpec<N extends SceneNode> {
  readonly kind: LayoutKind;
  readonly nodes: N[];
  /** Resolved to their node objects when the layout starts. */
  readonly links: LayoutLink<N>[];
  hitRadius(node: N): number;
  fitRadius(node: N): number;
  /** Pixels left free around the fitted layout, both sides together. */
  readonly fitMargin: number;
  draw(frame: Frame<N>): void;
  open(node: N): void;
}

export interface Scene {
  redraw(): void;
  stop(): void;
}

const FIT_ALPHA = 0.08;
const DRAG_ALPHA_TARGET = 0.3;

export function startScene<N extends SceneNode>(canvas: HTMLCanvasElement, container: HTMLElement, spec: SceneSpec<N>): Scene {
  const ctx = canvas.getContext("2d");
  let width = 1;
  let height = 1;
  let ratio = 1;
  let view: ViewTransform = IDENTITY;
  let hovered: N | null = null;
  let dragged: { node: N; moved: boolean; sx: number; sy: number } | null = null;
  let panning: { sx: number; sy: number; view: ViewTransform } | null = null;
  let redrawNeeded = true;
  let fitted = false;
  let frame = 0;

  const measure = () => {
    const box = container.getBoundingClientRect();
    ratio = window.devicePixelRatio || 1;
    width = Math.max(1, box.width);
    height = Math.max(1, box.height);
    canvas.width = Math.max(1, Math.round(width * ratio));
    canvas.height = Math.max(1, Math.round(height * ratio));
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
  };
  measure();

  // Built once the canvas size is known; its centre follows later resizes.
  const layout = startLayout(spec.kind, spec.nodes, spec.links, width, height);

  // Every tick asks for a redraw, so a frame with no new positions and no other change is skipped.
  const paint = () => {
    frame = 0;
    if (!ctx || !redrawNeeded) return;
    redrawNeeded = false;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    spec.draw({ ctx, view, width, height, hovered });
  };
  const redraw = () => {
    redrawNeeded = true;
    if (frame === 0) frame = requestAnimationFrame(paint);
  };

  layout.onTick(() => {
    if (!fitted && layout.alpha() < FIT_ALPHA) {
      fitted = true;
      view = fitView(spec.nodes, spec.fitRadius, width, height, spec.fitMargin) ?? view;
    }
    redraw();
  });

  const resizes = new ResizeObserver(() => {
    measure();
    layout.center(width / 2, height / 2);
    redraw();
  });
  resizes.observe(container);

  const pointer = (event: MouseEvent) => {
    const box = canvas.getBoundingClientRect();
    return { sx: event.clientX - box.left, sy: event.clientY - box.top };
  };
  const nodeUnder = (sx: number, sy: number) => {
    const point = toGraph(view, sx, sy);
    return nodeAt(spec.nodes, point.x, point.y, spec.hitRadius);
  };

  const onWheel = (event: WheelEvent) => {
    event.preventDefault();
    const { sx, sy } = pointer(event);
    view = zoomAt(view, event.deltaY, sx, sy);
    redraw();
  };
  const onDown = (event: PointerEvent) => {
    const { sx, sy } = pointer(event);
    const node = nodeUnder(sx, sy);
    if (node) {
      const point = toGraph(view, sx, sy);
      layout.pin(node, point.x, point.y);
      dragged = { node, moved: false, sx, sy };
      layout.heat(DRAG_ALPHA_TARGET);
    } else {
      panning = { sx, sy, view };
    }
    canvas.setPointerCapture?.(event.pointerId);
  };
  const onMove = (event: PointerEvent) => {
    const { sx, sy } = pointer(event);
    if (dragged) {
      // A move event at the press position is no drag: a plain click still opens the note.
      if (sx === dragged.sx && sy === dragged.sy) return;
      const point = toGraph(view, sx, sy);
      layout.pin(dragged.node, point.x, point.y);
      dragged.moved = true;
      redraw();
    } else if (panning) {
      view = { x: panning.view.x + sx - panning.sx, y: panning.view.y + sy - panning.sy, k: view.k };
      redraw();
    } else {
      const node = nodeUnder(sx, sy);
      canvas.style.cursor = node ? "pointer" : "grab";
      if (node !== hovered) {
        hovered = node;
        redraw();
      }
    }
  };
  const onUp = (event: PointerEvent) => {
    canvas.releasePointerCapture?.(event.pointerId);
    if (dragged) {
      const { node, moved } = dragged;
      dragged = null;
      layout.heat(0);
      layout.release(node);
      if (!moved) spec.open(node);
    } else if (panning) {
      panning = null;
    } else {
      const { sx, sy } = pointer(event);
      const node = nodeUnder(sx, sy);
      if (node) spec.open(node);
    }
  };
  const onLeave = () => {
    if (hovered === null) return;
    hovered = null;
    redraw();
  };

  canvas.addEventListener("wheel", onWheel, { passive: false });
  canvas.addEventListener("pointerdown", onDown);
  canvas.addEventListener("pointermove", onMove);
  canvas.addEventListener("pointerup", onUp);
  canvas.addEventListener("pointerleave", onLeave);
  redraw();

  return {
    redraw,
    stop() {
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
      layout.stop();
      resizes.disconnect();
      canvas.removeEventListener("wheel", onWheel);
      canvas.removeEventListener("pointerdown", onDown);
      canvas.removeEventListener("pointermove", onMove);
      canvas.removeEventListener("pointerup", onUp);
      canvas.removeEventListener("pointerleave", onLeave);
      hovered = null;
    },
  };
}
