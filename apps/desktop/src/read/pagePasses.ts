// The passes that make a rendered page interactive: copy buttons, numbered task boxes, custom
// task states and fold chevrons. Each skips what an earlier run already did.

const svg = (size: number, paths: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" ` +
  `stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`;

export const COPY_ICON = svg(14, '<rect x="9" y="9" width="13" height="13" rx="2"/><path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1"/>');
export const CHECK_ICON = svg(14, '<path d="M20 6 9 17l-5-5"/>');
const CHEVRON_ICON = svg(12, '<path d="m6 9 6 6 6-6"/>');

// A list chevron put in front of the box by the folding pass does not change what counts as first.
const TASK_BOXES = [
  'li > input[type="checkbox"]:first-child',
  'li > p:first-child > input[type="checkbox"]:first-child',
  'li > .vt-fold-chevron-list:first-child + input[type="checkbox"]',
  'li > .vt-fold-chevron-list:first-child + p > input[type="checkbox"]:first-child',
].join(", ");
const STATE_MARKER = /^\[([^\s\]xX])\] /u;
const HEADING = /^H([1-6])$/;

/** Elements under the root that are not inside an embedded note. */
function ownElements<E extends Element>(root: ParentNode, selector: string): E[] {
  return [...root.querySelectorAll<E>(selector)].filter((element) => !element.closest(".vt-transclusion"));
}

export function addCopyButtons(root: ParentNode): void {
  for (const pre of ownElements<HTMLPreElement>(root, "pre")) {
    if (pre.querySelector(":scope > .vt-copy-btn")) continue;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "vt-copy-btn";
    button.title = "Copy";
    button.innerHTML = COPY_ICON;
    pre.append(button);
  }
}

/** Enables and numbers the page's own check boxes; returns how many there are. */
export function numberTaskBoxes(root: ParentNode): number {
  const boxes = ownElements<HTMLInputElement>(root, TASK_BOXES);
  boxes.forEach((box, index) => {
    box.disabled = false;
    box.removeAttribute("disabled");
    box.dataset.taskIndex = String(index);
  });
  return boxes.length;
}

function firstTextNode(item: HTMLLIElement): Text | null {
  const start = item.firstElementChild?.tagName === "P" && item.firstChild === item.firstElementChild ? item.firstElementChild : item;
  const first = start.firstChild;
  return first?.nodeType === Node.TEXT_NODE ? (first as Text) : null;
}

/** "[c] " at the start of a list item without a check box becomes a state badge. */
export function markTaskStates(root: ParentNode): void {
  for (const item of ownElements<HTMLLIElement>(root, "li")) {
    if (item.classList.contains("vt-has-task-state") || item.querySelector(TASK_BOXES.replace(/li > /g, ":scope > "))) continue;
    const text = firstTextNode(item);
    const marker = text ? STATE_MARKER.exec(text.data) : null;
    if (!text || !marker) continue;
    text.data = text.data.slice(marker[0].length);
    const badge = document.createElement("span");
    badge.className = "vt-task-state";
    badge.dataset.state = marker[1];
    badge.textContent = marker[1];
    text.before(badge);
    item.classList.add("vt-has-task-state");
  }
}

function chevron(extraClass = ""): HTMLSpanElement {
  const span = document.createElement("span");
  span.className = extraClass ? `vt-fold-chevron ${extraClass}` : "vt-fold-chevron";
  span.setAttribute("aria-hidden", "true");
  span.innerHTML = CHEVRON_ICON;
  return span;
}

const levelOf = (element: Element) => Number(HEADING.exec(element.tagName)?.[1] ?? 0);

/** Hides or shows the section under a heading; a collapsed nested heading keeps its own section hidden. */
export function setHeadingCollapsed(heading: Element, collapsed: boolean): void {
  heading.classList.toggle("vt-collapsed", collapsed);
  const level = levelOf(heading);
  let sibling = heading.nextElementSibling;
  while (sibling) {
    const siblingLevel = levelOf(sibling);
    if (siblingLevel > 0 && siblingLevel <= level) break;
    sibling.classList.toggle("vt-fold-hidden", collapsed);
    if (!collapsed && siblingLevel > 0 && sibling.classList.contains("vt-collapsed")) {
      let inner = sibling.nextElementSibling;
      while (inner) {
        const innerLevel = levelOf(inner);
        if (innerLevel > 0 && innerLevel <= siblingLevel) break;
        inner = inner.nextElementSibling;
      }
      sibling = inner;
      continue;
    }
    sibling = sibling.nextElementSibling;
  }
}

export function addFoldChevrons(root: ParentNode): void {
  for (const heading of ownElements<HTMLElement>(root, "h1, h2, h3, h4, h5, h6")) {
    if (heading.querySelector(":scope > .vt-fold-chevron")) continue;
    const button = chevron();
    button.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
      setHeadingCollapsed(heading, !heading.classList.contains("vt-collapsed"));
    });
    heading.prepend(button);
  }
  for (const item of ownElements<HTMLLIElement>(root, "li")) {
    const childList = item.querySelector<HTMLElement>(":scope > ul, :scope > ol");
    if (!childList || item.querySelector(":scope > .vt-fold-chevron")) continue;
    const button = chevron("vt-fold-chevron-list");
    button.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
      const collapsed = item.classList.toggle("vt-collapsed");
      childList.classList.toggle("vt-fold-hidden", collapsed);
    });
    item.prepend(button);
  }
}
