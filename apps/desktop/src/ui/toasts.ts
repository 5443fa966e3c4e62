// The toast list: short messages in the window's corner, removed by their timer, a click or the code that showed them.
import { createSignal } from "solid-js";

export type ToastKind = "info" | "success" | "warning" | "error";

export interface ToastAction {
  readonly label: string;
  readonly onClick: () => unknown;
}

export interface Toast {
  readonly id: number;
  readonly kind: ToastKind;
  /** Plain text; line breaks are kept when shown. */
  readonly message: string;
  readonly actions: readonly ToastAction[];
}

export interface ToastOptions {
  readonly actions?: readonly ToastAction[];
  /** 0 keeps the toast until it is dismissed or removed. */
  readonly durationMs?: number;
}

export interface ToastChanges {
  readonly message?: string;
  readonly kind?: ToastKind;
  readonly actions?: readonly ToastAction[];
}

export const TOAST_LIFETIME_MS = 6000;
export const TOAST_WITH_ACTIONS_LIFETIME_MS = 12000;

const [list, setList] = createSignal<readonly Toast[]>([]);
let lastId = 0;
const timers = new Map<number, ReturnType<typeof setTimeout>>();

/** The shown toasts, oldest first (reactive). */
export const toasts = list;

export function showToast(message: string, kind: ToastKind = "info", options: ToastOptions = {}): number {
  const id = ++lastId;
  const actions = options.actions ?? [];
  setList((shown) => [...shown, { id, kind, message, actions }]);
  const lifetime = options.durationMs ?? (actions.length > 0 ? TOAST_WITH_ACTIONS_LIFETIME_MS : TOAST_LIFETIME_MS);
  if (lifetime > 0) timers.set(id, setTimeout(() => removeToast(id), lifetime));
  return id;
}

/** Changes the given fields of a shown toast; its timer runs on as it was. */
export function updateToast(id: number, changes: ToastChanges): void {
  setList((shown) => shown.map((toast) => (toast.id === id ? { ...toast, ...definedFields(changes) } : toast)));
}

export function removeToast(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) {
    clearTimeout(timer);
    timers.delete(id);
  }
  setList((shown) => (shown.some((toast) => toast.id === id) ? shown.filter((toast) => toast.id !== id) : shown));
}

/** An action button's click: runs the action and removes the toast, also when the action fails. */
export function runToastAction(id: number, action: ToastAction): void {
  try {
    const result = action.onClick();
    if (result instanceof Promise) {
      result.catch((error: unknown) => console.error("[toast] action failed", error));
    }
  } catch (error) {
    console.error("[toast] action failed", error);
  } finally {
    removeToast(id);
  }
}

function definedFields(changes: ToastChanges): ToastChanges {
  const fields: { -readonly [K in keyof ToastChanges]: ToastChanges[K] } = {};
  if (changes.message !== undefined) fields.message = changes.message;
  if (changes.kind !== undefined) fields.kind = changes.kind;
  if (changes.actions !== undefined) fields.actions = changes.actions;
  return fields;
}
