// The sidebar's folder tree: folders from the folder list, note counts from the note paths.

export interface FolderNode {
  readonly name: string;
  readonly path: string;
  readonly children: FolderNode[];
  count: number;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

function byCountThenName(a: FolderNode, b: FolderNode): number {
  return b.count - a.count || collator.compare(a.name, b.name);
}

function child(node: FolderNode, name: string): FolderNode | undefined {
  return node.children.find((c) => c.name === name);
}

/**
 * Builds the tree; a folder counts the notes of all its sub-folders. A note whose folder is
 * not in the folder list stops counting where the known folders end.
 */
export function buildFolderTree(folders: readonly string[], notePaths: readonly string[]): FolderNode {
  const root: FolderNode = { name: "", path: "", children: [], count: 0 };
  for (const folder of folders) {
    let node = root;
    for (const segment of folder.split("/").filter(Boolean)) {
      let next = child(node, segment);
      if (!next) {
        next = { name: segment, path: node.path ? `${node.path}/${segment}` : segment, children: [], count: 0 };
        node.children.push(next);
      }
      node = next;
    }
  }
  for (const path of notePaths) {
    const segments = path.split("/");
    if (segments.length < 2) continue;
    let node = root;
    for (const segment of segments.slice(0, -1)) {
      const next = child(node, segment);
      if (!next) break;
      next.count += 1;
      node = next;
    }
  }
  const sort = (node: FolderNode) => {
    node.children.sort(byCountThenName);
    node.children.forEach(sort);
  };
  sort(root);
  return root;
}

/** How many entries a collapsed list shows before its "Show more" toggle. */
export const COLLAPSED_LIMIT = 10;

/** The entries shown and how many stay hidden. */
export function limitEntries<T>(entries: readonly T[], showAll: boolean): { shown: readonly T[]; hidden: number } {
  if (showAll || entries.length <= COLLAPSED_LIMIT) return { shown: entries, hidden: 0 };
  return { shown: entries.slice(0, COLLAPSED_LIMIT), hidden: entries.length - COLLAPSED_LIMIT };
}

/** The toggle's label: "Show more (+N)" while collapsed, "Show less" while expanded. */
export function showMoreLabel(expanded: boolean, hidden: number, texts: { showMore: string; showLess: string }): string {
  return expanded ? texts.showLess : `${texts.showMore} (+${hidden})`;
}

/** Tags by count descending; the back end's order settles ties (a stable sort). */
export function sortTagsByCount<T extends { readonly count: number }>(tags: readonly T[]): T[] {
  return [...tags].sort((a, b) => b.count - a.count);
}
