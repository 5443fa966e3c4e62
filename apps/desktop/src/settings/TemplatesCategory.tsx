// The Templates category: the folder setting, the variables hint, New template and the listed templates.
import { For, Show } from "solid-js";
import { t } from "../i18n";
import { setTemplatesFolder, templatesFolder } from "../app/templates";
import { templates } from "../app/stores";
import { HINT, ROW_BUTTON, Row, TEXT_FIELD } from "./controls";

export function TemplatesCategory(props: { onNew: () => void; onOpen: (name: string) => void }) {
  return (
    <div class="vt-settings-templates">
      <Row label={t.settings.tplFolder()}>
        <input
          type="text"
          class={`${TEXT_FIELD} vt-settings-template-folder w-[280px]`}
          spellcheck={false}
          value={templatesFolder()}
          onChange={(event) => {
            setTemplatesFolder(event.currentTarget.value);
            // The field shows the folder as kept, also when the cleaned value did not change.
            event.currentTarget.value = templatesFolder();
          }}
        />
      </Row>
      <p class={`${HINT} mb-4 font-mono`}>{t.settings.tplVars()}</p>
      <button type="button" class={`${ROW_BUTTON} vt-settings-template-new mb-4`} onClick={() => props.onNew()}>
        {t.settings.tplNew()}
      </button>
      <Show when={templates().length > 0} fallback={<p class={`${HINT} vt-settings-template-none`}>{t.settings.tplNone()}</p>}>
        <div class="flex flex-wrap gap-2">
          <For each={templates()}>
            {(template) => (
              <button type="button" class={`${ROW_BUTTON} vt-settings-template`} onClick={() => props.onOpen(template.name)}>
                {template.name}
              </button>
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}
