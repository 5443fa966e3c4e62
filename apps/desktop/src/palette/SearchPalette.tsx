// The search palette: a modal field over the notes' hybrid search, with the filter operators as hints while it is empty.
import { createEffect, For, on, onCleanup, Show, type Accessor } from "solid-js";
import Search from "lucide-solid/icons/search";
import { t } from "../i18n";
import { OPERATOR_HINTS } from "./hints";
import { createPaletteModel, type PaletteRow, type SearchAnswer } from "./paletteModel";

export interface SearchPaletteProps {
  open: Accessor<boolean>;
  onClose: () => void;
  search: (query: string, limit: number) => Promise<SearchAnswer>;
  openNote: (row: PaletteRow) => void;
}

const ERROR_RED = "#e5484d";
const MESSAGE = "vt-palette-message px-4 py-6 text-center text-[13px] text-text-tertiary";

export function SearchPalette(props: SearchPaletteProps) {
  let field: HTMLInputElement | undefined;
  const model = createPaletteModel({
    open: props.open,
    close: () => props.onClose(),
    search: (query, limit) => props.search(query, limit),
    openNote: (row) => props.openNote(row),
    focusFieldAtEnd: () => {
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    },
  });

  window.addEventListener("keydown", model.onWindowKeyDown);
  onCleanup(() => window.removeEventListener("keydown", model.onWindowKeyDown));

  createEffect(
    on(props.open, (open) => {
      if (!open) return;
      queueMicrotask(() => {
        field?.focus();
        field?.select();
      });
    }),
  );

  const blankQuery = () => model.query().trim() === "";

  return (
    <Show when={props.open()}>
      <div
        class="vt-palette-backdrop fixed inset-0 z-[2147482500] flex items-start justify-center px-4 pt-[120px] backdrop-blur-[2px]"
        style={{ "background-color": "rgb(10 10 10 / 0.4)" }}
        onClick={(event) => {
          if (event.target === event.currentTarget) props.onClose();
        }}
      >
        <div
          class="vt-palette flex max-h-[min(560px,70vh)] w-full max-w-[640px] flex-col overflow-hidden rounded-xl border border-border-subtle bg-surface font-sans text-text-primary shadow-2xl"
          role="dialog"
          aria-modal="true"
        >
          <div class="vt-palette-bar flex items-center gap-[10px] border-b border-border-subtle px-4 py-[14px]">
            <Search size={16} class="shrink-0 text-text-tertiary" aria-hidden="true" />
            <input
              ref={field}
              class="vt-palette-field min-w-0 flex-1 border-0 bg-transparent text-[15px] text-text-primary outline-none"
              type="text"
              autocomplete="off"
              spellcheck={false}
              placeholder={t.search.placeholder()}
              value={model.fieldText()}
              onInput={(event) => model.setFieldText(event.currentTarget.value)}
            />
            <span class="vt-palette-esc rounded-[4px] border border-border-subtle px-[6px] py-[2px] font-mono text-[11px] text-text-tertiary">
              esc
            </span>
          </div>
          <div class="vt-palette-list overflow-y-auto p-[6px] pb-[10px]" role="listbox">
            <Show when={model.error()}>
              {(message) => (
                <div class={`${MESSAGE} vt-palette-error`} style={{ color: ERROR_RED, "white-space": "pre-line" }}>
                  {message()}
                </div>
              )}
            </Show>
            <Show when={!model.error() && model.searching() && model.rows().length === 0 && !blankQuery()}>
              <div class={`${MESSAGE} vt-palette-searching`}>{t.search.searching()}</div>
            </Show>
            <Show when={!model.error() && !model.searching() && model.rows().length === 0 && !blankQuery()}>
              <div class={`${MESSAGE} vt-palette-empty`}>{t.search.noResults()}</div>
            </Show>
            <Show
              when={model.hintMode()}
              fallback={
                <For each={model.rows()}>
                  {(row, index) => (
                    <div
                      class="vt-palette-row flex cursor-pointer flex-col gap-1 rounded-lg px-3 py-[10px]"
                      classList={{ "bg-surface-tertiary": model.selection() === index() }}
                      role="option"
                      aria-selected={model.selection() === index()}
                      data-note-id={row.id}
                      onMouseEnter={() => model.setSelection(index())}
                      onClick={() => model.choose(index())}
                    >
                      <div class="flex min-w-0 items-baseline gap-2">
                        <span class="vt-palette-title truncate text-[14px] font-semibold">
                          {row.title || t.vault.noTitle()}
                        </span>
                        <span class="vt-palette-path truncate font-mono text-[11px] text-text-tertiary">{row.path}</span>
                      </div>
                      <Show when={row.snippet}>
                        <div class="vt-palette-snippet line-clamp-2 text-[12px] leading-[1.4] text-text-secondary">
                          {row.snippet}
                        </div>
                      </Show>
                    </div>
                  )}
                </For>
              }
            >
              <div
                class="vt-palette-hints mx-[10px] my-2 rounded-md border border-border-subtle bg-surface-elevated p-1"
                style={{ "box-shadow": "0 4px 12px rgb(0 0 0 / 0.12)" }}
              >
                <For each={OPERATOR_HINTS}>
                  {(hint, index) => (
                    <div
                      class="vt-palette-hint flex cursor-pointer items-baseline gap-[10px] rounded-[4px] px-[10px] py-[5px]"
                      classList={{ "bg-surface-tertiary": model.selection() === index() }}
                      role="option"
                      aria-selected={model.selection() === index()}
                      onMouseEnter={() => model.setSelection(index())}
                      onClick={() => model.choose(index())}
                    >
                      <span class="vt-palette-hint-insert min-w-[70px] font-mono text-[12px] text-text-secondary">
                        {hint.insert}
                      </span>
                      <span class="vt-palette-hint-description flex-1 text-[12px] text-text-tertiary">
                        {t.search[hint.descriptionKey]()}
                      </span>
                      <span class="vt-palette-hint-example font-mono text-[11px] text-text-tertiary opacity-70">
                        {hint.example}
                      </span>
                    </div>
                  )}
                </For>
              </div>
            </Show>
          </div>
        </div>
      </div>
    </Show>
  );
}
