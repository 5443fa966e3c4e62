// The square arrow button that leaves the editor for the vault view.
import ArrowLeftIcon from "lucide-solid/icons/arrow-left";

export function BackButton(props: { label: string; onClick(): void }) {
  return (
    <button
      type="button"
      class="vt-back-button flex h-7 w-7 shrink-0 items-center justify-center rounded-[6px] border border-border-subtle bg-surface text-text-secondary"
      title={props.label}
      aria-label={props.label}
      onClick={() => props.onClick()}
    >
      <ArrowLeftIcon size={16} />
    </button>
  );
}
