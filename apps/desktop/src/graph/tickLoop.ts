// Steps a force simulation tick after tick until it cools down, without the library's timer: in
// a worker that timer has no animation frames and waits 17 ms after every tick, which at
// thousands of nodes costs a good part of the tick rate. A quick tick still waits out the rest
// of a display frame, so a small layout moves as fast as on the library's own timer.
export interface SteppedSimulation {
  tick(): unknown;
  alpha(): number;
  alphaMin(): number;
}

export interface TickScheduler {
  now(): number;
  /** Runs the callback after the given milliseconds. */
  later(callback: () => void, ms: number): void;
  /** Runs the callback at once, yet after the messages that came meanwhile. */
  soon(callback: () => void): void;
}

export interface TickLoop {
  /** Starts ticking, unless it already is; it stops once alpha falls below the minimum. */
  run(): void;
}

export const FRAME_MS = 1000 / 60;

export function tickLoop(simulation: SteppedSimulation, onTick: () => void, scheduler: TickScheduler): TickLoop {
  let running = false;
  const step = () => {
    const started = scheduler.now();
    simulation.tick();
    onTick();
    if (simulation.alpha() < simulation.alphaMin()) {
      running = false;
      return;
    }
    const wait = FRAME_MS - (scheduler.now() - started);
    if (wait >= 1) scheduler.later(step, wait);
    else scheduler.soon(step);
  };
  return {
    run() {
      if (running) return;
      running = true;
      scheduler.soon(step);
    },
  };
}

/** Timers for a worker: a message to itself for "at once", which no timer clamping delays. */
export function workerScheduler(): TickScheduler {
  const channel = new MessageChannel();
  const queued: (() => void)[] = [];
  channel.port1.onmessage = () => queued.shift()?.();
  return {
    now: () => performance.now(),
    later: (callback, ms) => void setTimeout(callback, ms),
    soon(callback) {
      queued.push(callback);
      channel.port2.postMessage(null);
    },
  };
}
