// The theme's colours and font as the canvas views read them from the page's custom properties.

function cssVar(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value === "" ? fallback : value;
}

export interface CanvasColors {
  readonly surface: string;
  readonly accent: string;
  /** Edges not touching the hovered node. */
  readonly edge: string;
  readonly textPrimary: string;
  readonly textSecondary: string;
  readonly textTertiary: string;
  readonly font: string;
  /** The tag palette, in the order tags hash into it. */
  readonly palette: readonly string[];
}

const PALETTE_VARS = ["--color-cluster-ai", "--color-cluster-projects", "--color-cluster-daily", "--color-cluster-reading", "--color-cluster-research"];

/** Read again whenever dark mode changes. */
export function readCanvasColors(dark: boolean): CanvasColors {
  return {
    surface: cssVar("--color-surface", "#ffffff"),
    accent: cssVar("--color-accent", "#3b5bdb"),
    edge: dark ? "rgba(255, 255, 255, 0.3)" : cssVar("--color-border-subtle", "#EAEAEA"),
    textPrimary: cssVar("--color-text-primary", "#0A0A0A"),
    textSecondary: cssVar("--color-text-secondary", "#525252"),
    textTertiary: cssVar("--color-text-tertiary", "#8A8A8A"),
    font: cssVar("--font-sans", "sans-serif"),
    palette: PALETTE_VARS.map((name) => cssVar(name, "#8A8A8A")),
  };
}
