// What the cards and the list show when no note is shown.
import FileTextIcon from "lucide-solid/icons/file-text";
import { t } from "../i18n";

export function EmptyState() {
  return (
    <div class="vt-vault-empty flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <FileTextIcon size={32} class="text-text-tertiary" />
      <p class="vt-vault-empty-title m-0 text-[15px] font-semibold text-text-primary">{t.vault.emptyTitle()}</p>
      <p class="vt-vault-empty-hint m-0 max-w-sm text-[13px] text-text-tertiary">{t.vault.emptyHint()}</p>
    </div>
  );
}
