// The worker's tick loop: as many ticks as the library's own timer would run, one per display
// frame at most for quick ticks and none in between for slow ones, and a reheat that resumes it.
import { describe, expect, it } from "vitest";
import { forceSimulation } from "d3-force";
import { tickLoop, FRAME_MS, type TickScheduler } from "./tickLoop";

/** A scheduler on a made-up clock; each tick takes `tickMs` of it. */
function fakeScheduler(tickMs: number) {
  let clock = 0;
  const queue: { at: number; callback: () => void }[] = [];
  const waits: number[] = [];
  const scheduler: TickScheduler = {
    now: () => clock,
    later(callback, ms) {
      waits.push(ms);
      queue.push({ at: clock + ms, callback });
    },
    soon(callback) {
      waits.push(0);
      queue.push({ at: clock, callback });
    },
  };
  const runOne = () => {
    queue.sort((a, b) => a.at - b.at);
    const next = queue.shift()!;
    clock = Math.max(clock, next.at);
    next.callback();
  };
  const drain = () => {
    while (queue.length > 0) runOne();
  };
  const advance = () => (clock += tickMs);
  return { scheduler, runOne, drain, waits, advance, pending: () => queue.length };
}

function cooling(tickMs: number) {
  const fake = fakeScheduler(tickMs);
  const simulation = forceSimulation([{}, {}, {}]).alphaDecay(0.04).stop();
  const tick = simulation.tick.bind(simulation);
  simulation.tick = ((...args: [number?]) => {
    fake.advance();
    return tick(...args);
  }) as typeof simulation.tick;
  let ticks = 0;
  const loop = tickLoop(simulation, () => ticks++, fake.scheduler);
  return { fake, simulation, loop, ticks: () => ticks };
}

// The library's timer stops after the tick that takes alpha below 0.001: 1 × 0.96^170 < 0.001 ≤ 0.96^169.
const TICKS_TO_COOL = 170;

describe("layout tick loop", () => {
  it.each([
    { name: "quick ticks wait out the frame", tickMs: 2, wait: FRAME_MS - 2 },
    { name: "slow ticks follow at once", tickMs: 90, wait: 0 },
  ])("$name, and it stops once cooled", ({ tickMs, wait }) => {
    const { fake, simulation, loop, ticks } = cooling(tickMs);
    loop.run();
    loop.run(); // a second start while running adds no second loop
    fake.drain();
    expect(ticks()).toBe(TICKS_TO_COOL);
    expect(simulation.alpha()).toBeLessThan(simulation.alphaMin());
    expect(fake.pending()).toBe(0);
    // The first tick is asked for at once; every later one after the given wait.
    expect(fake.waits[0]).toBe(0);
    for (const w of fake.waits.slice(1)) expect(w).toBeCloseTo(wait);
  });

  it("resumes after a reheat once cooled, and cools again", () => {
    const { fake, simulation, loop, ticks } = cooling(2);
    loop.run();
    fake.drain();
    // A drag: the target goes up and the loop starts again; it never cools while held.
    simulation.alphaTarget(0.3);
    loop.run();
    for (let i = 0; i < 200; i++) fake.runOne();
    expect(ticks()).toBe(TICKS_TO_COOL + 200);
    expect(simulation.alpha()).toBeGreaterThan(0.25);
    expect(fake.pending()).toBe(1);
    // Released: it runs down to the minimum and stops.
    simulation.alphaTarget(0);
    fake.drain();
    expect(simulation.alpha()).toBeLessThan(simulation.alphaMin());
    expect(fake.pending()).toBe(0);
  });
});
