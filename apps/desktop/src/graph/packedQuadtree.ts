// A point quadtree over typed arrays, built the way d3-quadtree builds one (same extent, same
// splits, coincident points chained newest first), so that forces walking it visit the same
// quads in the same order; without an object per quad or per visit, a tree over thousands of
// points is built and walked several times faster.

const NONE = -1;

/** The child (d3's order: bit 0 right, bit 1 bottom) of the box [x0, y0, x1, y1] that holds (x, y). */
function quadrantOf(box: Float64Array, x: number, y: number): number {
  return (Number(y >= (box[1] + box[3]) / 2) << 1) | Number(x >= (box[0] + box[2]) / 2);
}

/** Narrows the box to its child holding (x, y) and gives that child's index. */
function halveTowards(box: Float64Array, x: number, y: number): number {
  const xm = (box[0] + box[2]) / 2;
  const right = Number(x >= xm);
  if (right) box[0] = xm;
  else box[2] = xm;
  const ym = (box[1] + box[3]) / 2;
  const bottom = Number(y >= ym);
  if (bottom) box[1] = ym;
  else box[3] = ym;
  return (bottom << 1) | right;
}

export class PackedQuadtree {
  /** Bounds of the root quad; NaN while the tree is empty. */
  x0 = NaN;
  y0 = NaN;
  x1 = NaN;
  y1 = NaN;
  root = NONE;
  /** Quads in use: ids 0 … count − 1. */
  count = 0;
  /** Per quad: its four children (NONE where empty); unused for leaves. */
  children = new Int32Array(0);
  /** Per quad: the newest point of a leaf, NONE for an inner quad. */
  head = new Int32Array(0);
  /** Per point: the next older point at the same place in its leaf, or NONE. */
  next = new Int32Array(0);
  /** Per quad, for the forces' own use (centre of charge, total charge, largest radius). */
  qx = new Float64Array(0);
  qy = new Float64Array(0);
  qv = new Float64Array(0);
  /** Per point: the coordinates the tree was built from (NaN: left out). */
  px = new Float64Array(0);
  py = new Float64Array(0);
  /** Scratch bounds [x0, y0, x1, y1] of the quad an insertion is descending through. */
  private readonly box = new Float64Array(4);

  /** Rebuilds the tree over the points' coordinates, reusing its storage. */
  build(xs: ArrayLike<number>, ys: ArrayLike<number>, n: number): this {
    if (this.px.length < n) {
      this.px = new Float64Array(n);
      this.py = new Float64Array(n);
      this.next = new Int32Array(n);
    }
    this.root = NONE;
    this.count = 0;
    this.x0 = this.y0 = this.x1 = this.y1 = NaN;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let i = 0; i < n; i++) {
      const x = +xs[i];
      const y = +ys[i];
      if (Number.isNaN(x) || Number.isNaN(y)) {
        this.px[i] = NaN;
        continue;
      }
      this.px[i] = x;
      this.py[i] = y;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    if (x0 > x1 || y0 > y1) return this;
    this.cover(x0, y0);
    this.cover(x1, y1);
    for (let i = 0; i < n; i++) this.add(i);
    return this;
  }

  /** The extent: whole numbers first, then doubled until the point lies inside. */
  private cover(x: number, y: number) {
    let { x0, y0, x1, y1 } = this;
    if (Number.isNaN(x0)) {
      x1 = (x0 = Math.floor(x)) + 1;
      y1 = (y0 = Math.floor(y)) + 1;
    } else {
      let z = x1 - x0 || 1;
      while (x0 > x || x >= x1 || y0 > y || y >= y1) {
        const i = (Number(y < y0) << 1) | Number(x < x0);
        z *= 2;
        switch (i) {
          case 0:
            x1 = x0 + z;
            y1 = y0 + z;
            break;
          case 1:
            x0 = x1 - z;
            y1 = y0 + z;
            break;
          case 2:
            x1 = x0 + z;
            y0 = y1 - z;
            break;
          case 3:
            x0 = x1 - z;
            y0 = y1 - z;
            break;
        }
      }
    }
    this.x0 = x0;
    this.y0 = y0;
    this.x1 = x1;
    this.y1 = y1;
  }

  private add(point: number) {
    const x = this.px[point];
    const y = this.py[point];
    if (Number.isNaN(x) || Number.isNaN(y)) return;
    this.next[point] = NONE;
    if (this.root === NONE) {
      this.root = this.quad(point);
      return;
    }
    const box = this.box;
    box[0] = this.x0;
    box[1] = this.y0;
    box[2] = this.x1;
    box[3] = this.y1;
    let parent = NONE;
    let i = 0;
    let node = this.root;
    while (this.head[node] === NONE) {
      parent = node;
      i = halveTowards(box, x, y);
      node = this.children[4 * parent + i];
      if (node === NONE) {
        // The new quad first: making it may move the children to a larger array.
        const leaf = this.quad(point);
        this.children[4 * parent + i] = leaf;
        return;
      }
    }
    const older = this.head[node];
    const xp = this.px[older];
    const yp = this.py[older];
    if (x === xp && y === yp) {
      this.next[point] = older;
      this.head[node] = point;
      return;
    }
    let j: number;
    do {
      const split = this.quad(NONE);
      if (parent === NONE) this.root = split;
      else this.children[4 * parent + i] = split;
      parent = split;
      // Both quadrants against the same middle: the older point's before the box is halved.
      j = quadrantOf(box, xp, yp);
      i = halveTowards(box, x, y);
    } while (i === j);
    const leaf = this.quad(point);
    this.children[4 * parent + j] = node;
    this.children[4 * parent + i] = leaf;
  }

  /** A new leaf holding the point, or a new empty inner quad for NONE. */
  private quad(point: number): number {
    if (this.count === this.head.length) this.grow();
    const id = this.count++;
    this.head[id] = point;
    this.children.fill(NONE, 4 * id, 4 * id + 4);
    return id;
  }

  private grow() {
    const size = Math.max(64, this.head.length * 2);
    const widen = <T extends Int32Array | Float64Array>(old: T, make: (n: number) => T, per = 1) => {
      const array = make(size * per);
      array.set(old);
      return array;
    };
    this.children = widen(this.children, (n) => new Int32Array(n), 4);
    this.head = widen(this.head, (n) => new Int32Array(n));
    this.qx = widen(this.qx, (n) => new Float64Array(n));
    this.qy = widen(this.qy, (n) => new Float64Array(n));
    this.qv = widen(this.qv, (n) => new Float64Array(n));
  }

  /** Inner quads after their children: the order in which sums over children can be taken. */
  postOrder(): Int32Array {
    const order = new Int32Array(this.count);
    if (this.root === NONE) return order;
    const stack = new Int32Array(this.count);
    const expanded = new Uint8Array(this.count);
    let top = 0;
    let filled = 0;
    stack[top++] = this.root;
    while (top > 0) {
      const quad = stack[top - 1];
      if (this.head[quad] !== NONE || expanded[quad]) {
        order[filled++] = quad;
        top--;
        continue;
      }
      expanded[quad] = 1;
      for (let k = 0; k < 4; k++) {
        const child = this.children[4 * quad + k];
        if (child !== NONE) stack[top++] = child;
      }
    }
    return order.subarray(0, filled);
  }
}

export const NO_QUAD = NONE;
