// Following a link target: open the note it names, or create a note of that name and open it in edit mode.
import type { LinkOpenContext } from "./context";
import { linkName } from "./linkPatterns";

export async function openLinkTarget(target: string, ctx: LinkOpenContext): Promise<void> {
  const name = linkName(target);
  const found = ctx.resolveWikilink(name);
  if (found) {
    await ctx.flush();
    ctx.openNote(found.id);
    return;
  }
  const created = await ctx.noteCreate(name, null);
  if (created.status !== "ok") return;
  await ctx.flush();
  ctx.refresh();
  ctx.markOpenInEdit(created.data.id);
  ctx.openNote(created.data.id);
}
