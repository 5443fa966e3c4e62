// Code highlighting of fenced blocks with Prism over the grammars the program carries.
import "./prismManual";
import Prism from "prismjs";
import "prismjs/components/prism-markup";
import "prismjs/components/prism-css";
import "prismjs/components/prism-clike";
import "prismjs/components/prism-javascript";
import "prismjs/components/prism-bash";
import "prismjs/components/prism-c";
import "prismjs/components/prism-cpp";
import "prismjs/components/prism-diff";
import "prismjs/components/prism-go";
import "prismjs/components/prism-java";
import "prismjs/components/prism-json";
import "prismjs/components/prism-jsx";
import "prismjs/components/prism-markdown";
import "prismjs/components/prism-python";
import "prismjs/components/prism-ruby";
import "prismjs/components/prism-rust";
import "prismjs/components/prism-sql";
import "prismjs/components/prism-toml";
import "prismjs/components/prism-typescript";
import "prismjs/components/prism-tsx";
import "prismjs/components/prism-yaml";

// Names a fence may use; Prism.languages also holds helper functions, which must never be taken for grammars.
const GRAMMAR_NAMES = new Set([
  "markup", "html", "xml", "svg", "mathml", "ssml", "atom", "rss",
  "css", "clike", "javascript", "js", "bash", "sh", "shell", "c", "cpp", "diff", "go", "java",
  "json", "webmanifest", "jsx", "markdown", "md", "python", "py", "ruby", "rb", "rust", "sql",
  "toml", "typescript", "ts", "tsx", "yaml", "yml",
]);

/**
 * The highlighted HTML of `code` when `language` names a carried grammar; otherwise the code
 * unchanged (the caller escapes it). A grammar that throws also leaves the code as text.
 */
export function highlightCode(code: string, language: string): string {
  if (!GRAMMAR_NAMES.has(language)) return code;
  const grammar = Prism.languages[language];
  if (!grammar) return code;
  try {
    return Prism.highlight(code, grammar, language);
  } catch {
    return code;
  }
}
