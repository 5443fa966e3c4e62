// How revealed items are cut into batches of their own containers, and how many grid columns fit a width.

/** Where each batch starts among the first `count` items. */
export function batchStarts(count: number, size: number): number[] {
  const starts: number[] = [];
  for (let start = 0; start < count; start += size) starts.push(start);
  return starts;
}

/** The columns `repeat(auto-fill, minmax(min, 1fr))` makes of a width: at least one. */
export function gridColumns(width: number, minItemWidth: number, gap: number): number {
  // Layout widths come in fractions of a pixel; the tolerance keeps an exact fit a fit.
  return Math.max(1, Math.floor((width + gap + 0.01) / (minItemWidth + gap)));
}

/**
 * A batch of a grid holds whole rows, so the next batch's first row continues the grid without a gap:
 * the wanted size rounded up to a multiple of the columns.
 */
export function gridBatchSize(wanted: number, columns: number): number {
  return Math.ceil(wanted / columns) * columns;
}
