// The semantic map: the shown notes that have embeddings as dots coloured by cluster, joined by
// similarity edges, pulled together per cluster, labelled where there is room.
import { createEffect, createSignal, on, onCleanup, onMount } from "solid-js";
import { commands, type VectorMap } from "@vantorel/core-bindings";
import { listen, type UnlistenFn } from "@vantorel/ipc";
import { refreshCounter } from "../app/stores";
import { isDark } from "../app/theme";
import { openNote } from "../app/route";
import { t } from "../i18n";
import { cachedMeasure, clusterColor, mapLayout, placeLabels, HIT_RADIUS, HOVERED_POINT_RADIUS, POINT_RADIUS, type MapPoint } from "./mapModel";
import { EMPTY_MAP, MapRequests } from "./mapRequests";
import { drawNetwork, neighbourhood, type NetLink } from "./drawNetwork";
import { readCanvasColors } from "./themeColors";
import { startScene, type Frame, type Scene } from "./canvasScene";
import { CanvasMessage } from "./CanvasMessage";

export interface VectorMapViewProps {
  /** The notes the vault view shows, in its order. */
  notes: readonly { readonly id: string }[];
  onOpen?: (noteId: string) => void;
}

const LABEL_FONT_PX = 11;
// Under automation the label pass is timed as a performance measure, for the window benchmark.
const TIME_LABEL_PASS = typeof navigator !== "undefined" && navigator.webdriver === true;

export function VectorMapView(props: VectorMapViewProps) {
  const [map, setMap] = createSignal<VectorMap | null>(null);
  const [canvas, setCanvas] = createSignal<HTMLCanvasElement>();
  let container!: HTMLDivElement;

  const requests = new MapRequests(
    async (noteIds) => {
      const result = await commands.vectorMap(noteIds);
      return result.status === "ok" ? result.data : null;
    },
    (answer) => setMap(() => answer),
  );
  createEffect(() => {
    if (requests.show(props.notes.map((note) => note.id))) setMap(null);
  });
  createEffect(on(refreshCounter, () => requests.nudge(), { defer: true }));
  onMount(() => {
    let unlisten: UnlistenFn | null = null;
    let gone = false;
    listen<{ pending: number }>("embed://progress", (event) => {
      if (event.payload.pending === 0) requests.nudge();
    })
      .then((stop) => (gone ? void stop().catch(() => {}) : (unlisten = stop)))
      .catch(() => {});
    onCleanup(() => {
      gone = true;
      void unlisten?.().catch(() => {});
    });
  });

  let colors = readCanvasColors(isDark());
  let scene: Scene | null = null;
  let measureLabel: ((text: string) => number) | null = null;
  createEffect(
    on(isDark, (dark) => {
      colors = readCanvasColors(dark);
      scene?.redraw();
    }),
  );

  createEffect(() => {
    const element = canvas();
    const { points, links } = mapLayout(map() ?? EMPTY_MAP);
    if (!element || points.length === 0) {
      element?.getContext("2d")?.clearRect(0, 0, element.width, element.height);
      return;
    }
    const open = props.onOpen ?? openNote;
    scene = startScene<MapPoint>(element, container, {
      kind: "map",
      nodes: points,
      links,
      hitRadius: () => HIT_RADIUS,
      fitRadius: () => POINT_RADIUS,
      fitMargin: 80,
      draw: (frame) => drawMap(frame, points, links as NetLink<MapPoint>[]),
      open: (point) => open(point.note_id),
    });
    onCleanup(() => {
      scene?.stop();
      scene = null;
    });
  });

  function drawMap(frame: Frame<MapPoint>, points: MapPoint[], links: NetLink<MapPoint>[]) {
    const { ctx, view, hovered } = frame;
    const near = neighbourhood(links, hovered);
    drawNetwork(ctx, view, frame, points, links, hovered, near, colors, {
      colorOf: (point) => clusterColor(point.cluster),
      radiusOf: (point) => (point === hovered ? HOVERED_POINT_RADIUS : POINT_RADIUS),
      fadedEdgeAlpha: 0.12,
      edgeAlpha: 0.8,
    });
    const labelsFrom = performance.now();
    ctx.font = `${LABEL_FONT_PX}px ${colors.font}`;
    measureLabel ??= cachedMeasure((text) => ctx.measureText(text).width);
    const neighbours = hovered === null ? [] : points.filter((point) => point !== hovered && near.has(point));
    const labels = placeLabels({ points, hovered, neighbours, view, width: frame.width, height: frame.height, measure: measureLabel });
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    ctx.lineJoin = "round";
    ctx.lineWidth = 3;
    ctx.strokeStyle = colors.surface;
    for (const label of labels) {
      ctx.strokeText(label.text, label.x, label.y);
      ctx.fillStyle = label.hovered ? colors.textPrimary : colors.textSecondary;
      ctx.fillText(label.text, label.x, label.y);
    }
    if (TIME_LABEL_PASS) performance.measure("vector:labels", { start: labelsFrom });
  }

  const message = () => {
    const current = map();
    if (current === null) return t.vector.loading();
    return current.points.length === 0 ? t.vector.empty() : null;
  };

  return (
    <div ref={container} class="vt-vector relative h-full w-full overflow-hidden" data-view="vector">
      <canvas ref={setCanvas} class="block touch-none" data-vector-canvas />
      <CanvasMessage text={message()} />
    </div>
  );
}
