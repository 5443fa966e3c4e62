// Test set-up: makes happy-dom behave like a browser where DOMPurify depends on it. Load it
// before the sanitiser, which captures these functions when it is created.
//  - happy-dom answers "" from Node.prototype's nodeName getter (only subclasses answer the
//    real name); DOMPurify reads names through that getter.
//  - happy-dom's NodeIterator skips the node after one removed under it; browsers move the
//    iterator back to the node before the removed one, and DOMPurify removes as it walks.

const own = Object.getOwnPropertyDescriptor(Node.prototype, "nodeName");
if (own?.get && own.get.call(document.createElement("p")) === "") {
  const base = own.get;
  Object.defineProperty(Node.prototype, "nodeName", {
    configurable: true,
    get(this: Node) {
      for (let proto = Object.getPrototypeOf(this); proto && proto !== Node.prototype; proto = Object.getPrototypeOf(proto)) {
        const getter = Object.getOwnPropertyDescriptor(proto, "nodeName")?.get;
        if (getter) return getter.call(this);
      }
      return base.call(this);
    },
  });
}

function skipsAfterRemoval(): boolean {
  const root = document.createElement("div");
  root.innerHTML = "<a></a><b></b>";
  const iterator = document.createNodeIterator(root, NodeFilter.SHOW_ELEMENT);
  const seen: string[] = [];
  for (let node = iterator.nextNode(); node; node = iterator.nextNode()) {
    seen.push(node.nodeName);
    if (node.nodeName === "A") (node as Element).remove();
  }
  return !seen.includes("B");
}

/** The next node after `node` in tree order, staying inside `root`. */
function following(node: Node, root: Node): Node | null {
  if (node.firstChild) return node.firstChild;
  for (let current: Node | null = node; current && current !== root; current = current.parentNode) {
    if (current.nextSibling) return current.nextSibling;
  }
  return null;
}

/** The node before `node` in tree order. */
function preceding(node: Node): Node | null {
  let previous = node.previousSibling;
  if (!previous) return node.parentNode;
  while (previous.lastChild) previous = previous.lastChild;
  return previous;
}

class RemovalSafeIterator {
  private reference: Node;
  private before: Node | null = null;
  private started = false;
  constructor(
    readonly root: Node,
    readonly whatToShow: number,
  ) {
    this.reference = root;
  }
  private shown(node: Node): boolean {
    return ((this.whatToShow >>> (node.nodeType - 1)) & 1) === 1;
  }
  nextNode(): Node | null {
    let candidate: Node | null;
    if (!this.started) {
      this.started = true;
      candidate = this.root;
    } else {
      const removed = this.reference !== this.root && !this.root.contains(this.reference);
      candidate = removed && this.before ? following(this.before, this.root) : following(this.reference, this.root);
    }
    while (candidate && !this.shown(candidate)) candidate = following(candidate, this.root);
    if (candidate) {
      this.before = preceding(candidate);
      this.reference = candidate;
    }
    return candidate;
  }
}

if (skipsAfterRemoval()) {
  let owner: object | null = document;
  while (owner && !Object.hasOwn(owner, "createNodeIterator")) owner = Object.getPrototypeOf(owner);
  Object.defineProperty(owner ?? Document.prototype, "createNodeIterator", {
    configurable: true,
    writable: true,
    value: (root: Node, whatToShow = 0xffffffff) => new RemovalSafeIterator(root, whatToShow) as unknown as NodeIterator,
  });
}

export {};
