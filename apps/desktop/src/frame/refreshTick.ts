// A tick that follows the refresh counter after it has been still for a while, so bursts of refreshes load once.
import { createSignal, onCleanup, type Accessor } from "solid-js";
import { createEffect, on } from "solid-js";

export const REFRESH_SETTLE_MS = 1500;

export function createSettledTick(counter: Accessor<number>, delayMs = REFRESH_SETTLE_MS): Accessor<number> {
  const [tick, setTick] = createSignal(counter());
  let timer: ReturnType<typeof setTimeout> | undefined;
  createEffect(
    on(
      counter,
      (value) => {
        clearTimeout(timer);
        timer = setTimeout(() => setTick(value), delayMs);
      },
      { defer: true },
    ),
  );
  onCleanup(() => clearTimeout(timer));
  // Signals skip equal values, so a settled counter that did not change loads nothing.
  return tick;
}
