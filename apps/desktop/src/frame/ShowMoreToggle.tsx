// "Show more (+N)" / "Show less" under a long sidebar list; brings itself into view after flipping.
import { t } from "../i18n";
import { showMoreLabel } from "./folderTree";

export function ShowMoreToggle(props: { expanded: boolean; hidden: number; onToggle: () => void }) {
  let button: HTMLButtonElement | undefined;
  return (
    <button
      ref={button}
      type="button"
      class="vt-show-more w-full rounded-md border-0 bg-transparent px-2 py-1 text-left text-[12px] text-text-tertiary hover:bg-surface-tertiary hover:text-text-secondary"
      onClick={() => {
        props.onToggle();
        requestAnimationFrame(() => button?.scrollIntoView({ block: "nearest" }));
      }}
    >
      {showMoreLabel(props.expanded, props.hidden, { showMore: t.sidebar.showMore(), showLess: t.sidebar.showLess() })}
    </button>
  );
}
