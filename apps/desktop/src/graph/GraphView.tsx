// The link graph: the shown notes as circles joined by their resolved wikilinks, laid out by forces.
import { createEffect, createMemo, createSignal, on, onCleanup } from "solid-js";
import { commands, type GraphDataDto } from "@vantorel/core-bindings";
import { refreshCounter } from "../app/stores";
import { changeCounter } from "../app/vaultPrefs";
import { isDark } from "../app/theme";
import { openNote } from "../app/route";
import { latestAnswer } from "../frame/latestAnswer";
import { t } from "../i18n";
import { keptGraph, nodeColor, LABEL_LENGTH, type GraphNode } from "./graphModel";
import { cutLabel } from "./labelText";
import { drawNetwork, neighbourhood, placed, type NetLink } from "./drawNetwork";
import { readCanvasColors } from "./themeColors";
import { startScene, type Frame, type Scene } from "./canvasScene";
import type { ViewTransform } from "./viewTransform";
import { CanvasMessage } from "./CanvasMessage";

export interface GraphViewProps {
  /** The notes the vault view shows, after its filter. */
  notes: readonly { readonly id: string }[];
  onOpen?: (noteId: string) => void;
}

type Load = { kind: "loading" } | { kind: "loaded"; data: GraphDataDto | null } | { kind: "failed" };

const LABEL_MIN_ZOOM = 0.55;
// A label is at most 28 characters of text 11 px high on screen, centred below its node.
const LABEL_HALF_WIDTH = 160;
const LABEL_HEIGHT = 14;

/** Whether any of the node's label can fall on the canvas: thousands of off-canvas texts cost whole frames. */
function labelOnCanvas(view: ViewTransform, node: GraphNode, width: number, height: number): boolean {
  const sx = view.x + node.x! * view.k;
  const top = view.y + node.y! * view.k + node.radius * view.k + 3;
  return sx > -LABEL_HALF_WIDTH && sx < width + LABEL_HALF_WIDTH && top < height && top + LABEL_HEIGHT > 0;
}

export function GraphView(props: GraphViewProps) {
  const [load, setLoad] = createSignal<Load>({ kind: "loading" });
  const [canvas, setCanvas] = createSignal<HTMLCanvasElement>();
  let container!: HTMLDivElement;
  const latest = latestAnswer();

  createEffect(
    on([refreshCounter, changeCounter], () => {
      void latest(
        async (): Promise<Load> => {
          try {
            const result = await commands.graphData();
            return { kind: "loaded", data: result.status === "ok" ? result.data : null };
          } catch {
            return { kind: "failed" };
          }
        },
        setLoad,
      );
    }),
  );

  const shownIds = createMemo(() => props.notes.map((note) => note.id), undefined, {
    equals: (a, b) => a.length === b.length && a.every((id, i) => id === b[i]),
  });
  const data = createMemo(() => {
    const current = load();
    return current.kind === "loaded" ? current.data : null;
  });

  let colors = readCanvasColors(isDark());
  let scene: Scene | null = null;
  createEffect(
    on(isDark, (dark) => {
      colors = readCanvasColors(dark);
      scene?.redraw();
    }),
  );

  createEffect(() => {
    const element = canvas();
    const { nodes, links } = keptGraph(data(), shownIds());
    if (!element || nodes.length === 0) {
      element?.getContext("2d")?.clearRect(0, 0, element.width, element.height);
      return;
    }
    const labels = new Map(nodes.map((node) => [node, cutLabel(node.title, LABEL_LENGTH)]));
    const open = props.onOpen ?? openNote;
    scene = startScene<GraphNode>(element, container, {
      kind: "graph",
      nodes,
      links,
      hitRadius: (node) => node.radius,
      fitRadius: (node) => node.radius,
      fitMargin: 64,
      draw: (frame) => drawGraph(frame, nodes, links as NetLink<GraphNode>[], labels),
      open: (node) => open(node.id),
    });
    onCleanup(() => {
      scene?.stop();
      scene = null;
    });
  });

  function drawGraph(frame: Frame<GraphNode>, nodes: GraphNode[], links: NetLink<GraphNode>[], labels: Map<GraphNode, string>) {
    const { ctx, view, hovered } = frame;
    const near = neighbourhood(links, hovered);
    drawNetwork(ctx, view, frame, nodes, links, hovered, near, colors, {
      colorOf: (node) => nodeColor(node.tags, colors.palette, colors.textTertiary),
      radiusOf: (node) => node.radius,
      fadedEdgeAlpha: 0.15,
      edgeAlpha: 0.85,
    });
    const all = view.k > LABEL_MIN_ZOOM;
    if (!all && near.size === 0) return;
    ctx.save();
    ctx.translate(view.x, view.y);
    ctx.scale(view.k, view.k);
    ctx.font = `${Math.min(13, 11 / view.k)}px ${colors.font}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    ctx.fillStyle = colors.textSecondary;
    for (const node of all ? nodes : near) {
      if (!placed(node) || !labelOnCanvas(view, node, frame.width, frame.height)) continue;
      ctx.globalAlpha = hovered !== null && !near.has(node) ? 0.25 : 1;
      ctx.fillText(labels.get(node)!, node.x!, node.y! + node.radius + 3 / view.k);
    }
    ctx.restore();
  }

  const message = () => {
    const current = load();
    if (current.kind === "loading") return t.graph.loading();
    if (current.kind === "failed") return t.graph.loadError();
    return props.notes.length === 0 ? t.graph.empty() : null;
  };

  return (
    <div ref={container} class="vt-graph relative h-full w-full overflow-hidden" data-view="graph">
      <canvas ref={setCanvas} class="block touch-none" data-graph-canvas />
      <CanvasMessage text={message()} danger={load().kind === "failed"} />
    </div>
  );
}
