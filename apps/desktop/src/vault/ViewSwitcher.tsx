// The six-option segmented control choosing how the vault is shown; icons only, labelled for tooltips and readers.
import { For, type Component } from "solid-js";
import LayoutGridIcon from "lucide-solid/icons/layout-grid";
import ListIcon from "lucide-solid/icons/list";
import CalendarIcon from "lucide-solid/icons/calendar";
import HistoryIcon from "lucide-solid/icons/history";
import NetworkIcon from "lucide-solid/icons/network";
import SparklesIcon from "lucide-solid/icons/sparkles";
import { VAULT_VIEWS, type VaultViewKind } from "../app/vaultPrefs";
import { t } from "../i18n";

const ICONS: Record<VaultViewKind, Component<{ size?: number }>> = {
  card: LayoutGridIcon,
  list: ListIcon,
  calendar: CalendarIcon,
  timeline: HistoryIcon,
  graph: NetworkIcon,
  vector: SparklesIcon,
};

const LABELS: Record<VaultViewKind, () => string> = {
  card: () => t.vault.cardView(),
  list: () => t.vault.listView(),
  calendar: () => t.vault.calendarView(),
  timeline: () => t.vault.timelineView(),
  graph: () => t.vault.graphView(),
  vector: () => t.vault.vectorView(),
};

export function ViewSwitcher(props: { value: VaultViewKind; onChange: (view: VaultViewKind) => void }) {
  return (
    <div class="vt-view-switcher flex shrink-0 overflow-hidden rounded-md border border-solid border-border-default" role="group">
      <For each={VAULT_VIEWS}>
        {(view) => {
          const Icon = ICONS[view];
          const selected = () => props.value === view;
          return (
            <button
              type="button"
              class="flex h-7 w-8 items-center justify-center border-0"
              classList={{
                "bg-border-strong text-text-inverse font-semibold": selected(),
                "bg-transparent text-text-secondary hover:bg-surface-tertiary": !selected(),
              }}
              data-view={view}
              title={LABELS[view]()}
              aria-label={LABELS[view]()}
              aria-pressed={selected()}
              onClick={() => props.onChange(view)}
            >
              <Icon size={14} />
            </button>
          );
        }}
      </For>
    </div>
  );
}
