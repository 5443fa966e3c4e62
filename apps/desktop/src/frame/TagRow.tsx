// One tag of the sidebar: sets the tag filter.
import TagIcon from "lucide-solid/icons/tag";
import { filterTag, setFilterTag } from "../app/vaultPrefs";
import { route, showVault } from "../app/route";

export function TagRow(props: { tag: string; count: number }) {
  const active = () => route().kind === "vault" && filterTag() === props.tag;
  return (
    <button
      type="button"
      class="vt-tag-row flex h-7 w-full items-center gap-2 rounded-md border-0 px-2 text-left text-[13px] text-text-primary hover:bg-surface-tertiary"
      classList={{ "vt-active bg-surface-tertiary font-semibold": active(), "bg-transparent": !active() }}
      onClick={() => {
        setFilterTag(props.tag);
        showVault();
      }}
    >
      <TagIcon size={13} class="shrink-0 text-text-secondary" />
      <span class="min-w-0 flex-1 truncate">{props.tag}</span>
      <span class="shrink-0 font-mono text-[11px] text-text-tertiary">{props.count}</span>
    </button>
  );
}
