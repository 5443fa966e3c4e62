// The layout worker: runs one force simulation off the page's thread and posts the positions after
// every tick, so drawing and pointer handling keep their frame rate while a large layout settles.
import type { ForceCenter, Simulation } from "d3-force";
import { simulationFor, unpackNodes, type LayoutCommand, type LayoutTick } from "./layoutSimulation";
import { tickLoop, workerScheduler, type TickLoop } from "./tickLoop";

interface WorkerNode {
  x?: number;
  y?: number;
  fx?: number | null;
  fy?: number | null;
}

let nodes: WorkerNode[] = [];
let simulation: Simulation<WorkerNode, undefined> | null = null;
let ticks: TickLoop | null = null;

function postTick() {
  const positions = new Float64Array(nodes.length * 2);
  nodes.forEach((node, i) => {
    positions[2 * i] = node.x ?? NaN;
    positions[2 * i + 1] = node.y ?? NaN;
  });
  const tick: LayoutTick = { positions, alpha: simulation!.alpha() };
  (self as unknown as Worker).postMessage(tick, [positions.buffer]);
}

self.onmessage = (event: MessageEvent<LayoutCommand>) => {
  const command = event.data;
  if (command.type === "start") {
    nodes = unpackNodes(command.kind, command.nodes);
    const links = [];
    for (let i = 0; i < command.links.length; i += 2) links.push({ source: nodes[command.links[i]], target: nodes[command.links[i + 1]] });
    // Stepped here rather than on the library's timer (see tickLoop).
    simulation = simulationFor(command.kind, nodes, links, command.width, command.height).stop();
    ticks = tickLoop(simulation, postTick, workerScheduler());
    ticks.run();
    return;
  }
  if (!simulation || !ticks) return;
  switch (command.type) {
    case "pin":
      nodes[command.index].fx = command.x;
      nodes[command.index].fy = command.y;
      break;
    case "release":
      nodes[command.index].fx = null;
      nodes[command.index].fy = null;
      break;
    case "heat":
      simulation.alphaTarget(command.alphaTarget);
      if (command.alphaTarget > 0) ticks.run();
      break;
    case "center":
      (simulation.force("center") as ForceCenter<WorkerNode> | undefined)?.x(command.x).y(command.y);
      break;
  }
};
