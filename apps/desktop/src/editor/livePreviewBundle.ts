// The live preview's parts in their order: block gaps, front matter, the preview plugin, the base styles.
import { blockLinesField } from "./blockGaps";
import type { EditorContext } from "./context";
import { frontMatterField } from "./frontMatterField";
import { livePreviewPlugin } from "./livePreview";
import { previewTheme } from "./previewTheme";

export function livePreview(ctx: EditorContext) {
  return [blockLinesField, frontMatterField, livePreviewPlugin(ctx), previewTheme];
}
