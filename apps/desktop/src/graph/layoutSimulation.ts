// The force layouts by kind, and the messages that drive one inside the layout worker.
import type { Simulation } from "d3-force";
import { graphSimulation, type GraphNode } from "./graphModel";
import { mapSimulation, type MapPoint } from "./mapModel";

export type LayoutKind = "graph" | "map";

export interface LayoutLink<N> {
  source: N | string;
  target: N | string;
}

/** The id links name their ends by. */
export function layoutId(kind: LayoutKind, node: object): string {
  return kind === "graph" ? (node as GraphNode).id : (node as MapPoint).note_id;
}

/** The kind's simulation over the nodes and links; it starts at once. */
export function simulationFor<N extends object>(kind: LayoutKind, nodes: N[], links: LayoutLink<N>[], width: number, height: number): Simulation<N, undefined> {
  return (kind === "graph"
    ? graphSimulation(nodes as unknown as GraphNode[], links as never, width, height)
    : mapSimulation(nodes as unknown as MapPoint[], links as never, width, height)) as unknown as Simulation<N, undefined>;
}

/**
 * What the forces read of each node, packed for the worker: x and y in turn, and the graph's
 * radius or the map's cluster. Copying the page's node objects whole costs more than a frame.
 */
export interface PackedNodes {
  positions: Float64Array;
  values: Float64Array;
}

export function packNodes(kind: LayoutKind, nodes: readonly { x?: number; y?: number }[]): PackedNodes {
  const positions = new Float64Array(nodes.length * 2);
  const values = new Float64Array(nodes.length);
  nodes.forEach((node, i) => {
    positions[2 * i] = node.x ?? NaN;
    positions[2 * i + 1] = node.y ?? NaN;
    values[i] = kind === "graph" ? (node as GraphNode).radius : (node as MapPoint).cluster;
  });
  return { positions, values };
}

/** The worker's own nodes: enough for the forces; links join them by position. */
export function unpackNodes(kind: LayoutKind, packed: PackedNodes): { x?: number; y?: number }[] {
  const key = kind === "graph" ? "radius" : "cluster";
  return Array.from(packed.values, (value, i) => {
    const x = packed.positions[2 * i];
    const y = packed.positions[2 * i + 1];
    return { [key]: value, ...(Number.isNaN(x) || Number.isNaN(y) ? {} : { x, y }) };
  });
}

/** Page → worker. Links travel as index pairs. */
export type LayoutCommand =
  | { type: "start"; kind: LayoutKind; nodes: PackedNodes; links: Int32Array; width: number; height: number }
  | { type: "pin"; index: number; x: number; y: number }
  | { type: "release"; index: number }
  | { type: "heat"; alphaTarget: number }
  | { type: "center"; x: number; y: number };

/** Worker → page after every tick: x and y of each node in turn, and the alpha. */
export interface LayoutTick {
  positions: Float64Array;
  alpha: number;
}
