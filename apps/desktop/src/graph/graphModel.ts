// The link graph's data: which notes and links are kept, node sizes and tag colours.
import { forceCenter, forceLink, forceSimulation, type SimulationNodeDatum } from "d3-force";
import type { GraphDataDto } from "@vantorel/core-bindings";
import { collideForce, manyBodyForce } from "./packedForces";

// Positions and velocities are the simulation's own fields.
export interface GraphNode extends SimulationNodeDatum {
  readonly id: string;
  readonly title: string;
  readonly tags: readonly string[];
  readonly weight: number;
  readonly radius: number;
}

export interface GraphLink {
  source: GraphNode | string;
  target: GraphNode | string;
}

export const LABEL_LENGTH = 28;

/** Weight 0 gives 6.5, weight 3 gives 9. */
export function nodeRadius(weight: number): number {
  return 4 + Math.sqrt(weight + 1) * 2.5;
}

/** The palette entry of a first tag: a 31-multiplier hash over its UTF-16 code units. */
export function tagPaletteIndex(tag: string, paletteSize: number): number {
  let hash = 0;
  for (let i = 0; i < tag.length; i++) hash = (Math.imul(hash, 31) + tag.charCodeAt(i)) >>> 0;
  return hash % paletteSize;
}

export function nodeColor(tags: readonly string[], palette: readonly string[], untagged: string): string {
  return tags.length === 0 ? untagged : palette[tagPaletteIndex(tags[0], palette.length)];
}

/**
 * The nodes among the shown notes, and the links whose two ends are both kept. Nodes carry no
 * position: the layout seeds them on its spiral around the origin, since thousands of nodes on
 * one point make the first ticks' collision pass quadratic.
 */
export function keptGraph(data: GraphDataDto | null, shownIds: Iterable<string>): { nodes: GraphNode[]; links: GraphLink[] } {
  if (!data) return { nodes: [], links: [] };
  const shown = new Set(shownIds);
  const nodes: GraphNode[] = [];
  for (const node of data.nodes) {
    if (shown.has(node.id)) nodes.push({ id: node.id, title: node.title, tags: node.tags, weight: node.weight, radius: nodeRadius(node.weight) });
  }
  const kept = new Set(nodes.map((node) => node.id));
  const links = data.edges.filter((edge) => kept.has(edge.source) && kept.has(edge.target)).map((edge) => ({ source: edge.source, target: edge.target }));
  return { nodes, links };
}

/** The force layout of the kept notes, centred in a canvas of the given size; it starts at once. */
export function graphSimulation(nodes: GraphNode[], links: GraphLink[], width: number, height: number) {
  return forceSimulation(nodes)
    .force("link", forceLink<GraphNode, GraphLink & { source: GraphNode; target: GraphNode }>(links as never).id((node) => node.id).distance(48).strength(0.6))
    .force("charge", manyBodyForce<GraphNode>(-28))
    .force("center", forceCenter<GraphNode>(width / 2, height / 2))
    .force("collide", collideForce<GraphNode>((node) => node.radius + 2))
    .alphaDecay(0.04);
}
