// The note drag payload: written by note cards and rows, read by the sidebar's folders and the tab bar.

export const NOTE_DRAG_TYPE = "application/x-vantorel-note";

export interface NoteDragPayload {
  readonly id: string;
  readonly path: string;
}

/** Whether a drag carries a note; only the type list can be read while dragging over. */
export function carriesNoteDrag(data: DataTransfer | null): boolean {
  return !!data && Array.from(data.types).includes(NOTE_DRAG_TYPE);
}

/**
 * The payload parsed from its text; nothing unless it is an object with a string id and path.
 * Another application may put anything under the type.
 */
export function parseNoteDragPayload(text: string): NoteDragPayload | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { id, path } = value as Record<string, unknown>;
  return typeof id === "string" && typeof path === "string" ? { id, path } : null;
}

export function readNoteDragPayload(data: DataTransfer | null): NoteDragPayload | null {
  return data ? parseNoteDragPayload(data.getData(NOTE_DRAG_TYPE)) : null;
}

const DRAG_IMAGE_STYLE: Partial<Record<string, string>> = {
  position: "fixed",
  left: "-1000px",
  top: "-1000px",
  padding: "4px 10px",
  background: "var(--color-surface-secondary)",
  color: "var(--color-text-primary)",
  border: "1px solid var(--color-border-default)",
  "border-radius": "6px",
  "font-family": "var(--font-sans)",
  "font-size": "12px",
  "line-height": "1.4",
  "max-width": "260px",
  "white-space": "nowrap",
  overflow: "hidden",
  "text-overflow": "ellipsis",
  "box-shadow": "0 2px 8px rgba(0,0,0,0.18)",
  "pointer-events": "none",
  "z-index": "2147483647",
};

/** Starts dragging a note: its payload, both effects, and a small label beside the pointer as drag image. */
export function startNoteDrag(data: DataTransfer, note: NoteDragPayload, label: string): void {
  data.setData(NOTE_DRAG_TYPE, JSON.stringify({ id: note.id, path: note.path }));
  data.effectAllowed = "copyMove";
  const image = document.createElement("div");
  image.className = "vt-drag-image";
  for (const [name, value] of Object.entries(DRAG_IMAGE_STYLE)) if (value) image.style.setProperty(name, value);
  image.textContent = label || note.path;
  document.body.appendChild(image);
  // The offset is where the pointer lies in the image: negative puts the image below and right of it.
  data.setDragImage(image, -12, -12);
  const onEnd = () => {
    image.remove();
    document.removeEventListener("dragend", onEnd, true);
  };
  document.addEventListener("dragend", onEnd, true);
}
