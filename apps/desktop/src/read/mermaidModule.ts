// The diagram library as the diagram pass loads it, on demand. Evaluating this module leaves a
// performance mark, so a check can tell whether the library's chunk was ever loaded.
import mermaid from "mermaid";

export const MERMAID_LOADED_MARK = "vantorel:mermaid-loaded";

performance.mark(MERMAID_LOADED_MARK);

export default mermaid;
