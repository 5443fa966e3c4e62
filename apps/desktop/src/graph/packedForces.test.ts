// The packed charge and collision forces against the library's own: the same simulation run with
// either must give the same positions and velocities to the last bit, tick after tick.
import { describe, expect, it } from "vitest";
import { forceCollide, forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from "d3-force";
import { collideForce, manyBodyForce } from "./packedForces";

interface TestNode extends SimulationNodeDatum {
  radius: number;
}

/** A seeded generator, so every case is the same on every run. */
function seeded(seed: number) {
  return () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
}

interface Case {
  name: string;
  count: number;
  linksPerNode: number;
  charge: number;
  /** A constant radius, or radii drawn between 6.5 and 16 as the graph's node sizes. */
  radius: number | "varied";
  ticks: number;
  /** Start positions: the library's spiral, or given ones (several on one spot). */
  place?: (i: number, random: () => number) => { x: number; y: number };
  /** Node index held at a point, as a drag does. */
  pinned?: number;
  alphaTarget?: number;
}

const CASES: Case[] = [
  { name: "link graph, 1,200 nodes from the spiral", count: 1200, linksPerNode: 5, charge: -28, radius: "varied", ticks: 40 },
  { name: "map, 1,000 points from the spiral", count: 1000, linksPerNode: 2, charge: -90, radius: 8, ticks: 40 },
  { name: "one node", count: 1, linksPerNode: 0, charge: -28, radius: 8, ticks: 5 },
  { name: "two nodes on one spot", count: 2, linksPerNode: 0, charge: -90, radius: 8, ticks: 10, place: () => ({ x: 3, y: 3 }) },
  {
    name: "clumps of coincident nodes, and equal x or y",
    count: 300,
    linksPerNode: 1,
    charge: -28,
    radius: "varied",
    ticks: 30,
    place: (i, random) => (i % 3 === 0 ? { x: 10 * (i % 7), y: 10 * (i % 5) } : { x: Math.floor(random() * 40), y: i % 2 ? 5 : random() * 40 }),
  },
  { name: "a node held while reheated", count: 800, linksPerNode: 3, charge: -28, radius: "varied", ticks: 30, pinned: 17, alphaTarget: 0.3 },
  { name: "nodes crowded into a tiny square", count: 400, linksPerNode: 2, charge: -90, radius: 8, ticks: 20, place: (_, random) => ({ x: random() * 1e-9, y: random() * 1e-9 }) },
];

function buildCase(spec: Case) {
  const random = seeded(spec.count * 7 + spec.ticks);
  const nodes: TestNode[] = [];
  for (let i = 0; i < spec.count; i++) {
    const radius = spec.radius === "varied" ? 4 + Math.sqrt(Math.floor(random() * 14) + 1) * 2.5 + 2 : spec.radius;
    nodes.push({ radius, ...(spec.place ? spec.place(i, random) : {}) });
  }
  const links: { source: number; target: number }[] = [];
  for (let i = 0; i < spec.count * spec.linksPerNode && spec.count > 1; i++) {
    const source = Math.floor(random() * spec.count);
    const target = Math.floor(random() * spec.count);
    if (source !== target) links.push({ source, target });
  }
  return { nodes, links };
}

function run(spec: Case, packed: boolean): TestNode[] {
  const { nodes, links } = buildCase(spec);
  const simulation = forceSimulation(nodes)
    .force("link", forceLink(links).distance(40).strength(0.5))
    .force("charge", packed ? manyBodyForce<TestNode>(spec.charge) : forceManyBody<TestNode>().strength(spec.charge))
    .force("collide", packed ? collideForce<TestNode>((node) => node.radius) : forceCollide<TestNode>((node) => node.radius))
    .alphaDecay(0.04)
    .stop();
  if (spec.pinned !== undefined) {
    nodes[spec.pinned].fx = 120;
    nodes[spec.pinned].fy = -40;
  }
  if (spec.alphaTarget !== undefined) simulation.alphaTarget(spec.alphaTarget);
  simulation.tick(spec.ticks);
  return nodes;
}

describe("packed forces", () => {
  it.each(CASES)("$name: same positions and velocities as the library's forces", (spec) => {
    const library = run(spec, false);
    const packed = run(spec, true);
    const state = (nodes: TestNode[]) => nodes.flatMap((node) => [node.x, node.y, node.vx, node.vy]);
    const expected = state(library);
    expect(expected.every((value) => Number.isFinite(value))).toBe(true);
    expect(state(packed)).toEqual(expected);
  });

});
