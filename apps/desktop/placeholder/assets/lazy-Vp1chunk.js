// Loaded on demand by the main script.
export function greeting() {
  return "lazy chunk loaded";
}
