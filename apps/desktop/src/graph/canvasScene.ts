// A force-laid-out canvas scene: device-pixel sizing, the frame loop, fitting once, wheel zoom, pan,
// node drag, hover and click-to-open. The views supply the simulation and the drawing.
import type { Simulation, ForceCenter } from "d3-force";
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
  readonly nodes: N[];
  /** Built once the canvas size is known; its "center" force follows later resizes. */
  createSimulation(width: number, height: number): Simulation<N, undefined>;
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
const SETTLED_ALPHA = 0.01;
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

  const simulation = spec.createSimulation(width, height);

  const paint = () => {
    frame = 0;
    if (!ctx) return;
    if (!redrawNeeded && simulation.alpha() <= SETTLED_ALPHA) return;
    redrawNeeded = false;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    spec.draw({ ctx, view, width, height, hovered });
  };
  const redraw = () => {
    redrawNeeded = true;
    if (frame === 0) frame = requestAnimationFrame(paint);
  };

  simulation.on("tick.scene", () => {
    if (!fitted && simulation.alpha() < FIT_ALPHA) {
      fitted = true;
      view = fitView(spec.nodes, spec.fitRadius, width, height, spec.fitMargin) ?? view;
    }
    redraw();
  });

  const resizes = new ResizeObserver(() => {
    measure();
    (simulation.force("center") as ForceCenter<N> | undefined)?.x(width / 2).y(height / 2);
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
      node.fx = point.x;
      node.fy = point.y;
      dragged = { node, moved: false, sx, sy };
      simulation.alphaTarget(DRAG_ALPHA_TARGET).restart();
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
      dragged.node.fx = point.x;
      dragged.node.fy = point.y;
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
      simulation.alphaTarget(0);
      node.fx = null;
      node.fy = null;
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
      simulation.on("tick.scene", null);
      simulation.stop();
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
