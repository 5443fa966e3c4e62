// A running force layout as the canvas scene sees it: positions on the page's own node objects, a
// tick listener, pinning for drags, reheating and the centre. The simulation runs in the layout
// worker, since a tick over thousands of nodes takes longer than a frame; where no worker can
// start, it runs on the page's thread.
import { forceSimulation, type ForceCenter } from "d3-force";
import { layoutId, packNodes, simulationFor, type LayoutCommand, type LayoutKind, type LayoutLink, type LayoutTick } from "./layoutSimulation";

export interface LayoutNode {
  x?: number;
  y?: number;
  fx?: number | null;
  fy?: number | null;
}

export interface ForceLayout<N> {
  alpha(): number;
  onTick(listener: () => void): void;
  pin(node: N, x: number, y: number): void;
  release(node: N): void;
  /** Sets the alpha target; a target above 0 also restarts the simulation. */
  heat(alphaTarget: number): void;
  center(x: number, y: number): void;
  stop(): void;
}

/**
 * Starts the kind's layout. Links are resolved to their node objects in place (as the link force
 * would do), and nodes get the library's own starting spiral at once, so the first frame can be
 * drawn before the first tick.
 */
export function startLayout<N extends LayoutNode>(kind: LayoutKind, nodes: N[], links: LayoutLink<N>[], width: number, height: number): ForceLayout<N> {
  resolveLinks(kind, nodes, links);
  forceSimulation(nodes).stop();
  return workerLayout(kind, nodes, links, width, height) ?? pageLayout(kind, nodes, links, width, height);
}

function resolveLinks<N extends object>(kind: LayoutKind, nodes: N[], links: LayoutLink<N>[]) {
  const byId = new Map(nodes.map((node) => [layoutId(kind, node), node]));
  for (const link of links) {
    if (typeof link.source === "string") link.source = byId.get(link.source) ?? link.source;
    if (typeof link.target === "string") link.target = byId.get(link.target) ?? link.target;
  }
}

function pageLayout<N extends LayoutNode>(kind: LayoutKind, nodes: N[], links: LayoutLink<N>[], width: number, height: number): ForceLayout<N> {
  const simulation = simulationFor(kind, nodes, links, width, height);
  return {
    alpha: () => simulation.alpha(),
    onTick: (listener) => void simulation.on("tick.layout", listener),
    pin(node, x, y) {
      node.fx = x;
      node.fy = y;
    },
    release(node) {
      node.fx = null;
      node.fy = null;
    },
    heat(alphaTarget) {
      simulation.alphaTarget(alphaTarget);
      if (alphaTarget > 0) simulation.restart();
    },
    center(x, y) {
      (simulation.force("center") as ForceCenter<N> | undefined)?.x(x).y(y);
    },
    stop() {
      simulation.on("tick.layout", null);
      simulation.stop();
    },
  };
}

/** The layout in a worker, or null when none can be started; a worker that fails hands over to the page. */
function workerLayout<N extends LayoutNode>(kind: LayoutKind, nodes: N[], links: LayoutLink<N>[], width: number, height: number): ForceLayout<N> | null {
  if (typeof Worker !== "function") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  const index = new Map(nodes.map((node, i) => [node, i]));
  const pairs: number[] = [];
  for (const link of links) {
    const a = index.get(link.source as N);
    const b = index.get(link.target as N);
    if (a !== undefined && b !== undefined) pairs.push(a, b);
  }
  let alpha = 1;
  let listener = () => {};
  let center = { x: width / 2, y: height / 2 };
  let fallback: ForceLayout<N> | null = null;
  const send = (command: LayoutCommand) => worker.postMessage(command);

  worker.onmessage = (event: MessageEvent<LayoutTick>) => {
    const { positions } = event.data;
    nodes.forEach((node, i) => {
      node.x = positions[2 * i];
      node.y = positions[2 * i + 1];
    });
    alpha = event.data.alpha;
    listener();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    if (fallback) return;
    fallback = pageLayout(kind, nodes, links, width, height);
    fallback.center(center.x, center.y);
    fallback.onTick(listener);
  };
  const packed = packNodes(kind, nodes);
  const pairsArray = Int32Array.from(pairs);
  worker.postMessage({ type: "start", kind, nodes: packed, links: pairsArray, width, height } satisfies LayoutCommand, [
    packed.positions.buffer,
    packed.values.buffer,
    pairsArray.buffer,
  ]);

  return {
    alpha: () => fallback?.alpha() ?? alpha,
    onTick(next) {
      listener = next;
      fallback?.onTick(next);
    },
    pin(node, x, y) {
      if (fallback) return fallback.pin(node, x, y);
      node.fx = x;
      node.fy = y;
      send({ type: "pin", index: index.get(node)!, x, y });
    },
    release(node) {
      if (fallback) return fallback.release(node);
      node.fx = null;
      node.fy = null;
      send({ type: "release", index: index.get(node)! });
    },
    heat(alphaTarget) {
      if (fallback) return fallback.heat(alphaTarget);
      send({ type: "heat", alphaTarget });
    },
    center(x, y) {
      center = { x, y };
      if (fallback) return fallback.center(x, y);
      send({ type: "center", x, y });
    },
    stop() {
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      fallback?.stop();
    },
  };
}
