// Benchmark page: the link graph with 10,000 notes and the semantic map with 10,000 clustered
// points, each fed by a stand-in back end; records frame intervals while the layout runs, the
// time from the answer to the first drawn frame, and the map's label pass alone; posts them to /result.
import { render } from "solid-js/web";
import { GraphView } from "../../apps/desktop/src/graph/GraphView";
import { VectorMapView } from "../../apps/desktop/src/graph/VectorMapView";
import { cachedMeasure, mapLayout, mapSimulation, placeLabels } from "../../apps/desktop/src/graph/mapModel";
import { graphSimulation, keptGraph } from "../../apps/desktop/src/graph/graphModel";
import { fitView } from "../../apps/desktop/src/graph/viewTransform";
import { drawNetwork } from "../../apps/desktop/src/graph/drawNetwork";
import { readCanvasColors } from "../../apps/desktop/src/graph/themeColors";

const N = 10000;
const CLUSTERS = 40;
let seed = 7;
const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);

const ids = Array.from({ length: N }, (_, i) => `note-${i}`);
const tags = ["ai", "projects", "daily", "reading", "research", "misc"];
const graph = {
  nodes: ids.map((id, i) => ({ id, title: `Note number ${i} about a topic`, tags: i % 7 === 0 ? [] : [tags[i % tags.length]], weight: i % 5 })),
  // About two links a note, mostly to nearby notes as a real vault has.
  edges: ids.flatMap((id, i) => [1, 2].map(() => ({ source: id, target: ids[(i + 1 + Math.floor(random() * 50)) % N] }))),
};
const map = {
  points: ids.map((id, i) => ({ note_id: id, title: `Semantic note ${i} on cluster ${i % CLUSTERS}`, path: `${id}.md`, x: 0, y: 0, cluster: i % CLUSTERS })),
  edges: ids.flatMap((_, i) => [CLUSTERS, 2 * CLUSTERS].map((step) => ({ a: i, b: (i + step) % N }))),
};

let answeredAt = 0;
(window as unknown as { webkit: unknown }).webkit = {
  messageHandlers: {
    ipc: {
      async postMessage(message: { cmd: string }) {
        answeredAt = performance.now();
        if (message.cmd === "graph_data") return { ok: true, data: graph };
        if (message.cmd === "vector_map") return { ok: true, data: map };
        return { ok: true, data: 1 };
      },
    },
  },
};

// A drawn frame starts with the background fill; the animation-frame callback it runs in is timed.
const firstPaint = { at: 0 };
let drawing = false;
const fillRect = CanvasRenderingContext2D.prototype.fillRect;
CanvasRenderingContext2D.prototype.fillRect = function (...args: Parameters<typeof fillRect>) {
  if (firstPaint.at === 0) firstPaint.at = performance.now();
  drawing = true;
  return fillRect.apply(this, args);
};
let draws: number[] = [];
// Layout ticks that reached the page from a worker, and workers that failed to run.
let workerTicks = 0;
let workerErrors = 0;
const PageWorker = window.Worker;
window.Worker = class extends PageWorker {
  constructor(url: string | URL, options?: WorkerOptions) {
    super(url, options);
    this.addEventListener("message", () => workerTicks++);
    this.addEventListener("error", () => workerErrors++);
  }
};
const requestFrame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  requestFrame((now) => {
    const start = performance.now();
    drawing = false;
    callback(now);
    if (drawing) draws.push(performance.now() - start);
  });

async function frames(ms: number): Promise<number[]> {
  const intervals: number[] = [];
  let last = performance.now();
  const end = last + ms;
  await new Promise<void>((resolve) => {
    const step = (now: number) => {
      intervals.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame(step);
  });
  return intervals;
}

async function run(view: "graph" | "vector") {
  const stage = document.getElementById("stage")!;
  firstPaint.at = 0;
  draws = [];
  workerTicks = 0;
  workerErrors = 0;
  const dispose = render(() => (view === "graph" ? <GraphView notes={ids.map((id) => ({ id }))} onOpen={() => {}} /> : <VectorMapView notes={ids.map((id) => ({ id }))} onOpen={() => {}} />), stage);
  const intervals = await frames(6000);
  const firstFrameMs = firstPaint.at - answeredAt;
  dispose();
  return { intervals, firstFrameMs, draws, workerTicks, workerErrors };
}

/** The layout's own cost: milliseconds per simulation tick, first ten ticks. */
function ticks() {
  const { nodes, links } = keptGraph(graph, ids);
  const simulation = graphSimulation(nodes, links, 1280, 800).stop();
  const graphMs: number[] = [];
  for (let i = 0; i < 10; i++) {
    const start = performance.now();
    simulation.tick();
    graphMs.push(performance.now() - start);
  }
  const layout = mapLayout(map);
  const mapSim = mapSimulation(layout.points, layout.links, 1280, 800).stop();
  const mapMs: number[] = [];
  for (let i = 0; i < 10; i++) {
    const start = performance.now();
    mapSim.tick();
    mapMs.push(performance.now() - start);
  }
  return { graphMs, mapMs };
}

function labelPass() {
  const { points, links } = mapLayout(map);
  const simulation = mapSimulation(points, links, 1280, 800).stop();
  simulation.tick(120);
  const view = fitView(points, () => 5, 1280, 800, 80)!;
  const ctx = document.createElement("canvas").getContext("2d")!;
  ctx.font = "11px sans-serif";
  const measure = cachedMeasure((text) => ctx.measureText(text).width);
  const times: number[] = [];
  for (let i = 0; i < 10; i++) {
    const start = performance.now();
    placeLabels({ points, hovered: null, neighbours: [], view, width: 1280, height: 800, measure });
    times.push(performance.now() - start);
  }
  return { firstMs: times[0], laterMs: times.slice(1) };
}

/** Nodes and links drawn alone, fitted after 120 ticks: milliseconds per frame, ten frames. */
function drawingAlone() {
  const canvas = document.createElement("canvas");
  canvas.width = 1280;
  canvas.height = 800;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext("2d")!;
  const colors = readCanvasColors(false);
  const time = (draw: () => void) => {
    const times: number[] = [];
    for (let i = 0; i < 10; i++) {
      const start = performance.now();
      draw();
      ctx.getImageData(0, 0, 1, 1); // waits for the drawing to be rasterised
      times.push(performance.now() - start);
    }
    return times;
  };
  const kept = keptGraph(graph, ids);
  graphSimulation(kept.nodes, kept.links, 1280, 800).stop().tick(120);
  const graphView = fitView(kept.nodes, (node) => node.radius, 1280, 800, 64)!;
  const graphStyle = { colorOf: () => colors.palette[0], radiusOf: (node: { radius: number }) => node.radius, fadedEdgeAlpha: 0.15, edgeAlpha: 0.85 };
  const graphMs = time(() => drawNetwork(ctx, graphView, { width: 1280, height: 800 }, kept.nodes, kept.links as never, null, new Set(), colors, graphStyle as never));
  const layout = mapLayout(map);
  mapSimulation(layout.points, layout.links, 1280, 800).stop().tick(120);
  const mapView = fitView(layout.points, () => 5, 1280, 800, 80)!;
  const mapStyle = { colorOf: () => colors.palette[1], radiusOf: () => 5, fadedEdgeAlpha: 0.12, edgeAlpha: 0.8 };
  const mapMs = time(() => drawNetwork(ctx, mapView, { width: 1280, height: 800 }, layout.points, layout.links as never, null, new Set(), colors, mapStyle as never));
  canvas.remove();
  return { graphMs, mapMs, graphK: graphView.k, mapK: mapView.k };
}

let result: string;
try {
  const graphRun = await run("graph");
  const mapRun = await run("vector");
  result = JSON.stringify({ graph: graphRun, map: mapRun, labels: labelPass(), ticks: ticks(), drawing: drawingAlone() });
} catch (error) {
  result = JSON.stringify({ error: String(error) });
}
await fetch("/result", { method: "POST", body: result });
