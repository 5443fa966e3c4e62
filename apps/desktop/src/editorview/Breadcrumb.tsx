// The note's folders as buttons that filter the vault view, then its file name.
import { For } from "solid-js";
import { breadcrumbOf } from "./noteName";

export function Breadcrumb(props: { path: string; onFolder(folder: string): void }) {
  const crumbs = () => breadcrumbOf(props.path);
  return (
    <nav class="vt-breadcrumb flex min-w-0 items-center gap-1 font-mono text-[11px] text-text-tertiary">
      <For each={crumbs().folders}>
        {(folder) => (
          <>
            <button type="button" class="vt-breadcrumb-folder shrink-0 hover:underline" onClick={() => props.onFolder(folder.path)}>
              {folder.name}
            </button>
            <span class="vt-breadcrumb-separator shrink-0">/</span>
          </>
        )}
      </For>
      <span class="vt-breadcrumb-file min-w-0 truncate">{crumbs().file}</span>
    </nav>
  );
}
