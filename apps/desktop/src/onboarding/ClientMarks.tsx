// Four monochrome marks standing for MCP client applications (our own drawings), and the connector bar.
import type { JSX } from "solid-js";

// 24-unit square drawings filled with the current colour: a spark, a chat bubble, a pointer and a prompt.
const MARKS: readonly string[] = [
  "M12 2l2.6 7.4L22 12l-7.4 2.6L12 22l-2.6-7.4L2 12l7.4-2.6Z",
  "M4 4h16a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-7l-5 4v-4H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2Zm3 5.5a1.5 1.5 0 1 0 0 .01Zm5 0a1.5 1.5 0 1 0 0 .01Zm5 0a1.5 1.5 0 1 0 0 .01Z",
  "M5 2l15 9.5-6.6 1.4 3.9 7.2-2.9 1.6-3.9-7.2L5 19.5Z",
  "M3 4h18a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1Zm2.3 4.3-1.4 1.4L7.2 13l-3.3 3.3 1.4 1.4L10 13ZM11 16v2h8v-2Z",
];

function MarkTile(props: { path: string }): JSX.Element {
  return (
    <div class="vt-client-mark flex h-[30px] w-[30px] items-center justify-center rounded-lg border border-border-subtle bg-surface-elevated text-text-secondary">
      <svg width="16" height="16" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
        <path fill-rule="evenodd" d={props.path} />
      </svg>
    </div>
  );
}

export function ClientMarkColumn(props: { side: "left" | "right" }) {
  const marks = () => (props.side === "left" ? MARKS.slice(0, 2) : MARKS.slice(2));
  return (
    <div class="flex flex-col gap-2" classList={{ "items-end": props.side === "left", "items-start": props.side === "right" }}>
      {marks().map((path) => (
        <MarkTile path={path} />
      ))}
    </div>
  );
}

export function Connector() {
  return (
    <div
      class="vt-connector h-[2px] w-4 rounded-[2px]"
      style={{ background: "linear-gradient(90deg, color-mix(in srgb, var(--color-accent) 15%, transparent), var(--color-accent))" }}
    />
  );
}
