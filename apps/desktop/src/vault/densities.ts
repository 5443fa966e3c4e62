// The sizes of the card grid, the cards and the rows in each density.
import type { Density } from "../app/vaultPrefs";

export interface GridSizes {
  readonly gap: number;
  readonly padding: number;
  readonly minCardWidth: number;
}

export const GRID_SIZES: Record<Density, GridSizes> = {
  compact: { gap: 12, padding: 16, minCardWidth: 220 },
  comfortable: { gap: 16, padding: 24, minCardWidth: 280 },
  spacious: { gap: 24, padding: 32, minCardWidth: 360 },
};

export interface CardSizes {
  readonly minHeight: number;
  readonly coverHeight: number;
  readonly padding: number;
  readonly gap: number;
  readonly titleSize: number;
  readonly excerptSize: number;
  /** Zero: no excerpt. */
  readonly excerptLines: number;
}

export const CARD_SIZES: Record<Density, CardSizes> = {
  compact: { minHeight: 140, coverHeight: 76, padding: 12, gap: 8, titleSize: 13, excerptSize: 12, excerptLines: 0 },
  comfortable: { minHeight: 200, coverHeight: 120, padding: 20, gap: 12, titleSize: 15, excerptSize: 13, excerptLines: 3 },
  spacious: { minHeight: 260, coverHeight: 160, padding: 28, gap: 16, titleSize: 17, excerptSize: 14, excerptLines: 4 },
};

export const ROW_PADDING: Record<Density, string> = {
  compact: "6px 16px",
  comfortable: "10px 16px",
  spacious: "16px 20px",
};

/** A row's usual height with excerpt and tags, for the list's batches not yet shown. */
export const ROW_HEIGHT: Record<Density, number> = {
  compact: 32,
  comfortable: 82,
  spacious: 94,
};
