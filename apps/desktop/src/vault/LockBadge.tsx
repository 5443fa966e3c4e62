// A lock icon whose tooltip shows 100 ms after the pointer enters it, centred 6 px below it.
import { createSignal, onCleanup, Show } from "solid-js";
import { Portal } from "solid-js/web";
import LockIcon from "lucide-solid/icons/lock";
import { t } from "../i18n";

export function LockBadge(props: { size?: number }) {
  const [tip, setTip] = createSignal<{ x: number; y: number } | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;
  let icon: HTMLSpanElement | undefined;
  const hide = () => {
    clearTimeout(timer);
    setTip(null);
  };
  onCleanup(hide);
  return (
    <span
      ref={icon}
      class="vt-lock-badge inline-flex shrink-0 text-text-tertiary"
      aria-label={t.actions.lockedBadge()}
      onPointerEnter={() => {
        clearTimeout(timer);
        timer = setTimeout(() => {
          const box = icon?.getBoundingClientRect();
          if (box) setTip({ x: box.left + box.width / 2, y: box.bottom + 6 });
        }, 100);
      }}
      onPointerLeave={hide}
    >
      <LockIcon size={props.size ?? 12} />
      <Show when={tip()}>
        {(at) => (
          <Portal>
            <div
              class="vt-lock-tooltip pointer-events-none fixed z-50 -translate-x-1/2 whitespace-nowrap rounded-md bg-surface-elevated px-2 py-1 text-[11px] text-text-primary shadow-md ring-1 ring-border-subtle"
              role="tooltip"
              style={{ left: `${at().x}px`, top: `${at().y}px` }}
            >
              {t.actions.lockedBadge()}
            </div>
          </Portal>
        )}
      </Show>
    </span>
  );
}
