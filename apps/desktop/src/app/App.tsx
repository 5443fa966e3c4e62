// The application root: start-up, the header, the dialogs and overlays it hosts, and the route's screen.
import { createEffect, Match, on, onCleanup, onMount, Show, Switch } from "solid-js";
import { commands } from "@vantorel/core-bindings";
import { t, settleLocaleAtMount } from "../i18n";
import { applyThemeAtMount, isDark } from "./theme";
import { Header } from "./Header";
import { NewNoteDialog } from "./NewNoteDialog";
import { ContextMenuHost } from "../ui/ContextMenuHost";
import { ToastHost } from "../ui/ToastHost";
import { HistoryPanel } from "../history/HistoryPanel";
import { Loading } from "./routes/Loading";
import { VaultView } from "../vault/VaultView";
import { EditorView } from "../editorview/EditorView";
import { EmptyEditor } from "../editorview/EmptyEditor";
import { OnboardingScreen } from "../onboarding/OnboardingScreen";
import { McpStep } from "../onboarding/McpStep";
import { SettingsDialog } from "../settings/SettingsDialog";
import { activeTab, inVault, openNote, route } from "./route";
import { mcpStepShown, refresh, refreshCounter, reloadTemplates, templates } from "./stores";
import { templatesFolder } from "./templates";
import {
  closeNewNoteDialog,
  newNoteDialog,
  openNewNoteDialog,
  paletteOpen,
  setPaletteOpen,
  setSettingsOpen,
  settingsOpen,
} from "./dialogs";
import { createNewNote, newNoteFolder } from "./newNote";
import { onGlobalKeyDown } from "./globalKeys";
import { onWindowDragOver, onWindowDrop } from "./dropImport";
import { startUp } from "./startup";
import { startUpdateChecker } from "./updateChecker";
import { shellUpdater } from "./updaterPort";
import { SearchPalette } from "../palette/SearchPalette";
import { Frame } from "../frame/Frame";
import { ActionDialogs } from "../actions/ActionDialogs";
import { TrashView } from "../trash/TrashView";
import { filterTrash } from "./vaultPrefs";

export function App(props: { onSettled: (error?: unknown) => void }) {
  const stopTheme = applyThemeAtMount();
  onCleanup(stopTheme);

  let stopEvents: (() => void) | null = null;
  let stopUpdates: (() => void) | null = null;
  let unmounted = false;
  onMount(() => {
    // The language is settled beside start-up; the page is ready once both are.
    void Promise.all([settleLocaleAtMount(() => commands.osLocale()), startUp()])
      .then(([, stop]) => {
        if (unmounted) stop();
        else stopEvents = stop;
      })
      .then(
      () => props.onSettled(),
      (error) => props.onSettled(error),
    );
    window.addEventListener("keydown", onGlobalKeyDown);
    window.addEventListener("dragover", onWindowDragOver);
    window.addEventListener("drop", onWindowDrop);
    stopUpdates = startUpdateChecker(shellUpdater);
  });
  onCleanup(() => {
    unmounted = true;
    stopEvents?.();
    stopUpdates?.();
    window.removeEventListener("keydown", onGlobalKeyDown);
    window.removeEventListener("dragover", onWindowDragOver);
    window.removeEventListener("drop", onWindowDrop);
  });

  // Benchmarks time the start to the first painted frame of a route.
  createEffect(on(() => route().kind, (kind) => requestAnimationFrame(() => performance.mark(`route:${kind}`))));

  // Templates follow the refresh counter and the folder, while a vault is shown.
  createEffect(
    on([refreshCounter, templatesFolder, inVault], ([, , shown]) => {
      if (shown) void reloadTemplates();
    }),
  );

  return (
    <div class="vt-app flex h-screen w-screen flex-col overflow-hidden bg-surface font-sans text-text-primary">
      <Header />
      <NewNoteDialog
        open={newNoteDialog().open}
        templates={templates()}
        initialTemplate={newNoteDialog().template}
        folder={newNoteFolder()}
        title={t.vault.newNote()}
        placeholder={t.vault.newNotePlaceholder()}
        templateLabel={t.vault.template()}
        blankLabel={t.vault.templateBlank()}
        confirmLabel={t.vault.newNote()}
        cancelLabel={t.common.cancel()}
        onConfirm={(title, template) => void createNewNote(title, template)}
        onCancel={closeNewNoteDialog}
      />
      <SettingsDialog open={settingsOpen()} onClose={() => setSettingsOpen(false)} />
      <Show when={mcpStepShown()}>
        <McpStep />
      </Show>
      <ActionDialogs />
      <SearchPalette
        open={paletteOpen}
        onClose={() => setPaletteOpen(false)}
        search={(query, limit) => commands.searchNotes(query, limit)}
        openNote={(row) => openNote(row.id)}
      />
      <ContextMenuHost />
      <HistoryPanel />
      <ToastHost />
      <main class="vt-main relative min-h-0 flex-1">
        <Switch>
          <Match when={route().kind === "loading"}>
            <Loading />
          </Match>
          <Match when={route().kind === "onboarding"}>
            <OnboardingScreen />
          </Match>
          <Match when={route().kind === "vault"}>
            <Frame selectedNoteId={null} showInspector={false} refreshCounter={refreshCounter} onNotesChanged={refresh}>
              <Show
                when={filterTrash()}
                fallback={
                  <VaultView
                    refreshCounter={refreshCounter}
                    onChanged={refresh}
                    onNewNote={() => openNewNoteDialog()}
                    templates={templates()}
                    onNewFromTemplate={(name) => openNewNoteDialog(name)}
                  />
                }
              >
                <TrashView refreshCounter={refreshCounter} onChanged={refresh} />
              </Show>
            </Frame>
          </Match>
          <Match when={route().kind === "editor"}>
            <Frame selectedNoteId={activeTab()?.noteId ?? null} refreshCounter={refreshCounter} onNotesChanged={refresh}>
              <Show
                when={activeTab()?.noteId}
                keyed
                fallback={
                  <EmptyEditor
                    texts={{
                      emptyTab: t.editor.emptyTab(),
                      emptyTabHint: t.editor.emptyTabHint(),
                      newNote: t.editor.newNote(),
                      fromTemplate: t.vault.fromTemplate(),
                    }}
                    templates={templates()}
                    onNewNote={() => openNewNoteDialog()}
                    onNewNoteFromTemplate={(name) => openNewNoteDialog(name)}
                  />
                }
              >
                {(noteId) => <EditorView noteId={noteId} isDark={isDark()} onChanged={refresh} />}
              </Show>
            </Frame>
          </Match>
        </Switch>
      </main>
    </div>
  );
}
