// The many-body charge and the collision force of d3-force, computed over typed arrays and a
// packed quadtree. They take the same steps in the same order as the library's own, so a
// simulation gives the same positions to the last bit; at 10,000 nodes the library's versions
// spend most of a tick allocating a quad object for every quad they visit.
import type { SimulationNodeDatum } from "d3-force";
import { NO_QUAD, PackedQuadtree } from "./packedQuadtree";

export interface PackedForce<N extends SimulationNodeDatum> {
  (alpha: number): void;
  initialize(nodes: N[], random: () => number): void;
}

// The library's defaults, which the views keep.
const THETA2 = 0.81;
const DISTANCE_MIN2 = 1;
const DISTANCE_MAX2 = Infinity;

const jiggle = (random: () => number) => (random() - 0.5) * 1e-6;

/** Positions and velocities copied out of the node objects for one force pass, and back. */
class Kinematics {
  x = new Float64Array(0);
  y = new Float64Array(0);
  vx = new Float64Array(0);
  vy = new Float64Array(0);

  load(nodes: readonly SimulationNodeDatum[]) {
    const n = nodes.length;
    if (this.x.length < n) {
      this.x = new Float64Array(n);
      this.y = new Float64Array(n);
      this.vx = new Float64Array(n);
      this.vy = new Float64Array(n);
    }
    for (let i = 0; i < n; i++) {
      const node = nodes[i];
      this.x[i] = node.x as number;
      this.y[i] = node.y as number;
      this.vx[i] = node.vx as number;
      this.vy[i] = node.vy as number;
    }
  }

  storeVelocities(nodes: SimulationNodeDatum[]) {
    for (let i = 0; i < nodes.length; i++) {
      nodes[i].vx = this.vx[i];
      nodes[i].vy = this.vy[i];
    }
  }
}

/** Room for a depth-first walk: one entry per pushed quad with its bounds. */
class WalkStack {
  quads = new Int32Array(256);
  bounds = new Float64Array(4 * 256);

  ensure(size: number) {
    if (this.quads.length >= size) return;
    const quads = new Int32Array(size * 2);
    quads.set(this.quads);
    const bounds = new Float64Array(size * 8);
    bounds.set(this.bounds);
    this.quads = quads;
    this.bounds = bounds;
  }
}

/** Every node pushes or pulls every other by strength × alpha / distance², far groups by their centre of charge. */
export function manyBodyForce<N extends SimulationNodeDatum>(strength: number): PackedForce<N> {
  let nodes: N[] = [];
  let random: () => number = Math.random;
  let strengths = new Float64Array(0);
  const tree = new PackedQuadtree();
  const state = new Kinematics();
  const stack = new WalkStack();

  const force = ((alpha: number) => {
    const n = nodes.length;
    state.load(nodes);
    const { x: xs, y: ys, vx: vxs, vy: vys } = state;
    tree.build(xs, ys, n);
    const { head, next, children, qx, qy, qv } = tree;

    for (const quad of tree.postOrder()) {
      const point = head[quad];
      if (point !== NO_QUAD) {
        qx[quad] = xs[point];
        qy[quad] = ys[point];
        let sum = 0;
        for (let p = point; p !== NO_QUAD; p = next[p]) sum += strengths[p];
        qv[quad] = sum;
        continue;
      }
      let sum = 0;
      let weight = 0;
      let x = 0;
      let y = 0;
      for (let k = 0; k < 4; k++) {
        const child = children[4 * quad + k];
        let c: number;
        if (child !== NO_QUAD && (c = Math.abs(qv[child]))) {
          sum += qv[child];
          weight += c;
          x += c * qx[child];
          y += c * qy[child];
        }
      }
      qx[quad] = x / weight;
      qy[quad] = y / weight;
      qv[quad] = sum;
    }
    if (tree.root === NO_QUAD) return;

    stack.ensure(4 * tree.count + 4);
    const quads = stack.quads;
    const bounds = stack.bounds;
    for (let i = 0; i < n; i++) {
      const nx = xs[i];
      const ny = ys[i];
      let vx = vxs[i];
      let vy = vys[i];
      let top = 0;
      quads[0] = tree.root;
      bounds[0] = tree.x0;
      bounds[1] = tree.x1;
      top = 1;
      while (top > 0) {
        top--;
        const quad = quads[top];
        const x0 = bounds[2 * top];
        const x1 = bounds[2 * top + 1];
        const value = qv[quad];
        if (!value) continue;
        let x = qx[quad] - nx;
        let y = qy[quad] - ny;
        const w = x1 - x0;
        let l = x * x + y * y;
        const point = head[quad];
        if ((w * w) / THETA2 < l) {
          if (l < DISTANCE_MAX2) {
            if (x === 0) (x = jiggle(random)), (l += x * x);
            if (y === 0) (y = jiggle(random)), (l += y * y);
            if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
            vx += (x * value * alpha) / l;
            vy += (y * value * alpha) / l;
          }
          continue;
        }
        if (point === NO_QUAD) {
          // Too near to stand for its points: open it, nearest-first order as the library's walk.
          const xm = (x0 + x1) / 2;
          for (let k = 3; k >= 0; k--) {
            const child = children[4 * quad + k];
            if (child === NO_QUAD) continue;
            quads[top] = child;
            bounds[2 * top] = k & 1 ? xm : x0;
            bounds[2 * top + 1] = k & 1 ? x1 : xm;
            top++;
          }
          continue;
        }
        if (l >= DISTANCE_MAX2) continue;
        if (point !== i || next[point] !== NO_QUAD) {
          if (x === 0) (x = jiggle(random)), (l += x * x);
          if (y === 0) (y = jiggle(random)), (l += y * y);
          if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
        }
        for (let p = point; p !== NO_QUAD; p = next[p]) {
          if (p === i) continue;
          const f = (strengths[p] * alpha) / l;
          vx += x * f;
          vy += y * f;
        }
      }
      vxs[i] = vx;
      vys[i] = vy;
    }
    state.storeVelocities(nodes);
  }) as PackedForce<N>;

  force.initialize = (next, nextRandom) => {
    nodes = next;
    random = nextRandom;
    strengths = new Float64Array(nodes.length).fill(strength);
  };
  return force;
}

/** Overlapping circles (at their next positions) are pushed apart, the smaller one further. */
export function collideForce<N extends SimulationNodeDatum>(radius: number | ((node: N) => number)): PackedForce<N> {
  let nodes: N[] = [];
  let random: () => number = Math.random;
  let radii = new Float64Array(0);
  let ahead = { x: new Float64Array(0), y: new Float64Array(0) };
  const tree = new PackedQuadtree();
  const state = new Kinematics();
  const stack = new WalkStack();

  const force = (() => {
    const n = nodes.length;
    state.load(nodes);
    const { x: xs, y: ys, vx: vxs, vy: vys } = state;
    if (ahead.x.length < n) ahead = { x: new Float64Array(n), y: new Float64Array(n) };
    for (let i = 0; i < n; i++) {
      ahead.x[i] = xs[i] + vxs[i];
      ahead.y[i] = ys[i] + vys[i];
    }
    tree.build(ahead.x, ahead.y, n);
    const { head, children, qv: qr } = tree;

    for (const quad of tree.postOrder()) {
      const point = head[quad];
      if (point !== NO_QUAD) {
        qr[quad] = radii[point];
        continue;
      }
      let r = 0;
      for (let k = 0; k < 4; k++) {
        const child = children[4 * quad + k];
        if (child !== NO_QUAD && qr[child] > r) r = qr[child];
      }
      qr[quad] = r;
    }
    if (tree.root === NO_QUAD) {
      state.storeVelocities(nodes);
      return;
    }

    stack.ensure(4 * tree.count + 4);
    const quads = stack.quads;
    const bounds = stack.bounds;
    for (let i = 0; i < n; i++) {
      const ri = radii[i];
      const ri2 = ri * ri;
      const xi = xs[i] + vxs[i];
      const yi = ys[i] + vys[i];
      quads[0] = tree.root;
      bounds[0] = tree.x0;
      bounds[1] = tree.y0;
      bounds[2] = tree.x1;
      bounds[3] = tree.y1;
      let top = 1;
      while (top > 0) {
        top--;
        const quad = quads[top];
        const data = head[quad];
        let rj = qr[quad];
        let r = ri + rj;
        if (data !== NO_QUAD) {
          if (data > i) {
            let x = xi - xs[data] - vxs[data];
            let y = yi - ys[data] - vys[data];
            let l = x * x + y * y;
            if (l < r * r) {
              if (x === 0) (x = jiggle(random)), (l += x * x);
              if (y === 0) (y = jiggle(random)), (l += y * y);
              l = (r - (l = Math.sqrt(l))) / l;
              vxs[i] += (x *= l) * (r = (rj *= rj) / (ri2 + rj));
              vys[i] += (y *= l) * r;
              vxs[data] -= x * (r = 1 - r);
              vys[data] -= y * r;
            }
          }
          continue;
        }
        const b = 4 * top;
        const x0 = bounds[b];
        const y0 = bounds[b + 1];
        const x1 = bounds[b + 2];
        const y1 = bounds[b + 3];
        if (x0 > xi + r || x1 < xi - r || y0 > yi + r || y1 < yi - r) continue;
        const xm = (x0 + x1) / 2;
        const ym = (y0 + y1) / 2;
        for (let k = 3; k >= 0; k--) {
          const child = children[4 * quad + k];
          if (child === NO_QUAD) continue;
          const c = 4 * top;
          bounds[c] = k & 1 ? xm : x0;
          bounds[c + 1] = k & 2 ? ym : y0;
          bounds[c + 2] = k & 1 ? x1 : xm;
          bounds[c + 3] = k & 2 ? y1 : ym;
          quads[top++] = child;
        }
      }
    }
    state.storeVelocities(nodes);
  }) as PackedForce<N>;

  force.initialize = (next, nextRandom) => {
    nodes = next;
    random = nextRandom;
    radii = Float64Array.from(nodes, (node) => +(typeof radius === "function" ? radius(node) : radius));
  };
  return force;
}
