// What a click on the read page does: tick a task, copy a code block, filter by a tag, follow a
// link. The page never follows a link by itself; every rule prevents the default action.
import { isImageTarget } from "./embeds";
import { CHECK_ICON, COPY_ICON } from "./pagePasses";
import { anchorName, findAnchorTarget, scrollToBlockStart } from "./slugs";
import { toggleTask } from "./tasks";

const COPIED_MS = 1500;
const WEB_LINK = /^https?:\/\//i;

export interface ReadClickContext {
  body(): string;
  /** The page's own check boxes agree in number with the body's tasks. */
  tasksAligned(): boolean;
  onBodyChange?: (body: string) => void;
  /** Opens a wikilink target (resolving, or creating the missing note). */
  openWikilink(target: string): void;
  /** Opens the note a transclusion title names, only when it exists. */
  openEmbedTitle(target: string): void;
  showTag(tag: string): void;
  copyText(text: string): Promise<boolean>;
  openUrl(url: string): Promise<unknown>;
}

function copyCode(button: HTMLButtonElement, ctx: ReadClickContext): void {
  const text = button.closest("pre")?.querySelector("code")?.textContent ?? "";
  void ctx.copyText(text).then((ok) => {
    if (!ok) {
      console.warn("[copy] failed");
      return;
    }
    button.innerHTML = CHECK_ICON;
    button.classList.add("copied");
    setTimeout(() => {
      if (!button.isConnected) return;
      button.innerHTML = COPY_ICON;
      button.classList.remove("copied");
    }, COPIED_MS);
  });
}

function toggleBox(box: HTMLInputElement, ctx: ReadClickContext): void {
  if (!ctx.onBodyChange) return;
  // A box the body does not account for (a task in an HTML comment, raw HTML) would shift every
  // index after it; rather than tick the wrong line, tick none.
  if (!ctx.tasksAligned()) {
    console.warn("[tasks] the page's check boxes and the note's tasks differ; nothing toggled");
    return;
  }
  const body = ctx.body();
  const next = toggleTask(body, Number(box.dataset.taskIndex));
  if (next !== body) ctx.onBodyChange(next);
}

/** Applies the first rule that matches the click's target. */
export function handleReadClick(event: MouseEvent, root: HTMLElement, ctx: ReadClickContext): void {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return;

  const box = target.closest<HTMLInputElement>("input[type='checkbox'][data-task-index]");
  if (box && root.contains(box)) {
    event.preventDefault();
    toggleBox(box, ctx);
    return;
  }
  const copy = target.closest<HTMLButtonElement>("button.vt-copy-btn");
  if (copy) {
    event.preventDefault();
    copyCode(copy, ctx);
    return;
  }
  const tag = target.closest<HTMLElement>("span.vt-tag");
  if (tag) {
    event.preventDefault();
    ctx.showTag(tag.dataset.tag ?? (tag.textContent ?? "").replace(/^#/, ""));
    return;
  }
  const embedTitle = target.closest<HTMLElement>(".vt-transclusion-title");
  if (embedTitle) {
    event.preventDefault();
    ctx.openEmbedTitle(embedTitle.closest(".vt-transclusion")?.getAttribute("data-target") ?? "");
    return;
  }
  const wikilink = target.closest<HTMLElement>("a.vt-wikilink");
  if (wikilink) {
    event.preventDefault();
    const linkTarget = wikilink.dataset.target ?? "";
    if (linkTarget.trim() !== "" && !isImageTarget(linkTarget)) ctx.openWikilink(linkTarget);
    return;
  }
  const anchor = target.closest<HTMLAnchorElement>("a");
  if (!anchor) return;
  event.preventDefault();
  const href = anchor.getAttribute("href") ?? "";
  if (WEB_LINK.test(href)) {
    ctx.openUrl(href).catch(() => console.warn("[opener] failed"));
  } else if (href.length > 1 && href.startsWith("#")) {
    scrollToBlockStart(findAnchorTarget(root, anchorName(href)));
  }
}
