// KaTeX's style sheet as text, bundled at build time: the page may not fetch its own files.
// Its font URLs are rewritten by the build to the emitted /assets/ files.
import katexCss from "katex/dist/katex.min.css?inline";

export const KATEX_STYLE: string = katexCss;
