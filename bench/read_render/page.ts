// Benchmark page: renders and sanitises a generated ~1 MB note and a ~10 KB note five times
// each and writes the timings into the document for the driver to read.
import { Marked } from "../../apps/desktop/node_modules/marked/lib/marked.esm.js";
import DOMPurify from "../../apps/desktop/node_modules/dompurify/dist/purify.es.mjs";
import { createMarkdownRenderer, createSafeRenderer, renderPage, sanitizeToFragment } from "../../apps/desktop/src/read/index";
import { generatedNote } from "../generated_note.mjs";

function measure(render: (text: string) => DocumentFragment, text: string): number[] {
  const host = document.createElement("div");
  const times: number[] = [];
  for (let run = 0; run < 5; run++) {
    const start = performance.now();
    host.replaceChildren(render(text));
    times.push(performance.now() - start);
  }
  return times;
}

const imageUrl = (t: string) => `asset://localhost/${encodeURIComponent(`/vault/${t}`)}`;
// A fresh renderer per run: a renderer keeps the math and code it has generated, and a
// page drawn again by the same one would time only the cached remainder.
const ours = (text: string) => createSafeRenderer({ imageUrl }).page(text);
// The page the read view shows must be node for node the whole page sanitised in one pass.
const whole = (text: string) => sanitizeToFragment(renderPage(createMarkdownRenderer({ imageUrl }), text));
const sameAsWhole = (text: string) => ours(text).isEqualNode(whole(text));
// Same-run reference: the bare libraries (marked with GFM and breaks, DOMPurify's defaults).
const bare = new Marked({ gfm: true, breaks: true });
const reference = (text: string) =>
  DOMPurify.sanitize(bare.parse(text) as string, { RETURN_DOM_FRAGMENT: true }) as DocumentFragment;

const large = generatedNote(1024 * 1024);
const small = generatedNote(10 * 1024);
const result = Object.fromEntries(
  [["large", large], ["small", small]].map(([name, text]) => [
    name,
    {
      bytes: text.length,
      lines: text.split("\n").length,
      ms: measure(ours, text),
      referenceMs: measure(reference, text),
      wholeMs: measure(whole, text),
      sameAsWhole: sameAsWhole(text),
    },
  ]),
);
document.getElementById("result")!.textContent = JSON.stringify(result);
