// Test set-up: happy-dom answers "" from Node.prototype's nodeName getter (only subclasses answer
// the real name), while browsers answer the real name there. DOMPurify reads names through that
// getter, so tests load this before the sanitiser to see what a browser would do.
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
export {};
