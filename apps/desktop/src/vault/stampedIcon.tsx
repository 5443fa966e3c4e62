// Icons repeated on every card and row: drawn once by their component, then copied, which costs a fraction of
// a component per copy when a reveal step builds 120 items at once.
import { createComponent, createRoot, type Component } from "solid-js";
import type { LucideProps } from "lucide-solid";

/** The icon with fixed props, as a function returning a fresh copy of its element. */
export function stampedIcon(Icon: Component<LucideProps>, props: LucideProps): () => Node {
  let master: Node | undefined;
  return () => {
    // Drawn on first use, in a root of its own: it belongs to no card and lives as long as the page.
    master ??= createRoot(() => createComponent(Icon, props) as Node);
    return master.cloneNode(true);
  };
}
