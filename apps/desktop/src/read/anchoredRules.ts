// marked's block rules made to look at the start of their text only. Each begins with
// "^" and is asked with the whole rest of the note, but WebKit's regular-expression interpreter,
// which runs the patterns its JIT cannot compile (a repeated group, a back reference, a
// look-behind), still tries every later position before it gives up: lexing a long note was
// quadratic in the window. The same pattern with the sticky flag tries the start only, in any
// engine, and matches exactly what the "^" one matches.
import { Lexer, type MarkedExtension, type MarkedOptions, type Token } from "marked";

/** Says, cheaply, whether a rule can match the text at all; false only where it cannot. */
type CanMatch = (text: string) => boolean;

/** A sticky copy of a start-anchored rule that always starts at 0, as the original does. */
class StartAnchored extends RegExp {
  canMatch?: CanMatch;

  // String methods that build a fresh expression (split, matchAll) get a plain one.
  static get [Symbol.species]() {
    return RegExp;
  }

  exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0;
    if (this.canMatch && !this.canMatch(text)) return null;
    return super.exec(text);
  }
}

// A setext heading's text runs up to its underline and never over a blank line: with no
// underline before the first blank line the heading rule cannot match. The rule itself takes a
// millisecond per paragraph in WebKit's interpreter, as its JIT does not compile it.
const SETEXT_CONTENT = "((?:.|\\n(?![ \\t]*\\n|";
const SETEXT_END = "\\n {0,3}(=+|-+)[ \\t]*(?:\\n+|$)";
const BLANK_LINE = /\n[ \t]*\n/;
const UNDERLINE = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;

export function mayBeSetextHeading(text: string): boolean {
  const blank = text.search(BLANK_LINE);
  return UNDERLINE.test(blank < 0 ? text : text.slice(0, blank + 1));
}

function isSetextRule(rule: RegExp): boolean {
  return rule.source.includes(SETEXT_CONTENT) && rule.source.endsWith(SETEXT_END);
}

/** The pattern's alternatives at its top level, split on "|" outside groups and classes. */
export function topLevelAlternatives(source: string): string[] {
  const alternatives: string[] = [];
  let depth = 0;
  let inClass = false;
  let start = 0;
  for (let at = 0; at < source.length; at++) {
    const char = source[at];
    if (char === "\\") at++;
    else if (inClass) inClass = char !== "]";
    else if (char === "[") inClass = true;
    else if (char === "(") depth++;
    else if (char === ")") depth--;
    else if (char === "|" && depth === 0) {
      alternatives.push(source.slice(start, at));
      start = at + 1;
    }
  }
  alternatives.push(source.slice(start));
  return alternatives;
}

/** True when the rule can only ever match at the start of its text. */
export function matchesAtStartOnly(rule: RegExp): boolean {
  if (rule.global || rule.sticky || rule.multiline) return false;
  return topLevelAlternatives(rule.source).every((alternative) => alternative.startsWith("^"));
}

function anchoredRule(rule: RegExp): RegExp {
  if (!matchesAtStartOnly(rule)) return rule;
  const anchored = new StartAnchored(rule.source, `${rule.flags}y`);
  if (isSetextRule(rule)) anchored.canMatch = mayBeSetextHeading;
  return anchored;
}

type RuleSet = Record<string, unknown>;

function anchoredSet(rules: RuleSet): RuleSet {
  return Object.fromEntries(
    Object.entries(rules).map(([name, rule]) => [name, rule instanceof RegExp ? anchoredRule(rule) : rule]),
  );
}

/**
 * An extension that lexes with start-only copies of marked's block rules, which are the ones
 * asked with the rest of the whole note (inline rules see one block's text); each instance keeps
 * its own copies, made once per rule set.
 */
export function anchoredRulesExtension(): MarkedExtension {
  const copies = new WeakMap<RuleSet, RuleSet>();
  const anchored = (rules: RuleSet) => {
    let copy = copies.get(rules);
    if (!copy) copies.set(rules, (copy = anchoredSet(rules)));
    return copy;
  };
  const lex = (src: string, options?: MarkedOptions): Token[] => {
    const lexer = new Lexer(options);
    const rules = lexer.tokenizer.rules;
    lexer.tokenizer.rules = { ...rules, block: anchored(rules.block as RuleSet) as typeof rules.block };
    return lexer.lex(src);
  };
  return {
    hooks: {
      // Inline-only lexing (not used by the read view) keeps marked's own lexer.
      provideLexer(block = this.block) {
        return block ? lex : (false as never);
      },
    },
  };
}
