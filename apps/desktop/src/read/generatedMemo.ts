// Markup the renderer generates (KaTeX's math, Prism's coloured code) remembered per renderer:
// both depend on their input only, and a page drawn again (a ticked task, the same note
// embedded, a return to read mode) asks for the same pieces.

/** Characters of remembered markup kept before the memo starts afresh. */
const DEFAULT_BUDGET = 8_000_000;

export class GeneratedMemo {
  private entries = new Map<string, string>();
  private size = 0;

  constructor(private readonly budget = DEFAULT_BUDGET) {}

  /** The markup made for `key` before, or what `make` makes now (nothing is kept when it throws). */
  get(key: string, make: () => string): string {
    const known = this.entries.get(key);
    if (known !== undefined) return known;
    const made = make();
    this.size += key.length + made.length;
    if (this.size > this.budget) {
      this.entries.clear();
      this.size = key.length + made.length;
    }
    this.entries.set(key, made);
    return made;
  }
}
