// One note in the editor route: loading, autosave, outside edits, renaming, the header, find bar, body and status bar.
import { createEffect, createResource, createSignal, Match, on, onCleanup, Show, Switch } from "solid-js";
import { commands, type NoteContent, type NoteSlug, type TemplateDto } from "@vantorel/core-bindings";
import { listen, type UnlistenFn } from "@vantorel/ipc";
import BookOpenIcon from "lucide-solid/icons/book-open";
import PencilIcon from "lucide-solid/icons/pencil";
import EllipsisIcon from "lucide-solid/icons/ellipsis";
import { t } from "../i18n";
import { NoteEditor } from "../editor/NoteEditor";
import { ReadView } from "../read/ReadView";
import { openLinkTarget } from "../editor/openLink";
import { INSERT_TEXT, SEARCH_CLOSE, SEARCH_COUNT, SEARCH_NEXT, SEARCH_PREV, SEARCH_SET } from "../editor/documentEvents";
import { editorMode, lineNumbers, setEditorMode, takeOpenInEdit, takePendingCursor, type EditorMode } from "../app/editorSettings";
import { isNoteHidden } from "../app/locks";
import { setCurrentNotePath, templates } from "../app/stores";
import { expandTemplate } from "../app/templates";
import { showVault } from "../app/route";
import { changeCounter, changePayload, setFilterFolder } from "../app/vaultPrefs";
import { showToast } from "../ui/toasts";
import { openContextMenu, showContextMenu } from "../ui/contextMenu";
import { openHistoryPanel } from "../history/historyRequest";
import { createSaveQueue } from "./saveQueue";
import { createEmbeddingStatus } from "./embeddingStatus";
import { changesNamePath } from "./externalChange";
import { editorContext, linkOpenContext } from "./editorContexts";
import { noteActionEntries, templateMenuEntries } from "./noteActionEntries";
import { BackButton } from "./BackButton";
import { Breadcrumb } from "./Breadcrumb";
import { TitleField } from "./TitleField";
import { FindBar } from "./FindBar";
import { StatusBar } from "./StatusBar";

export interface EditorViewProps {
  noteId: string;
  isDark: boolean;
  /** The refresh operation: views fetch their data again. */
  onChanged(): void;
}

/** The shortcut label shown in the mode toggle's tooltip on this platform. */
const MODE_SHORTCUT = "Ctrl+E";

const isModKey = (event: KeyboardEvent, letter: string) =>
  (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === letter;

function searchPhrases(): Record<string, string> {
  const s = t.editorSearch;
  return {
    Find: s.find(),
    Replace: s.replace(),
    next: s.next(),
    previous: s.previous(),
    all: s.all(),
    "match case": s.matchCase(),
    "by word": s.byWord(),
    regexp: s.regexp(),
    replace: s.replaceBtn(),
    "replace all": s.replaceAll(),
    close: s.close(),
  };
}

const sendDocumentEvent = (name: string, detail?: unknown) => document.dispatchEvent(new CustomEvent(name, { detail }));

/** How long a note editor that read mode just gave way to takes to exist. */
const EDITOR_MOUNT_DELAY_MS = 60;

export function EditorView(props: EditorViewProps) {
  const noteId = props.noteId;
  const initialCursor = takePendingCursor(noteId);
  let ended = false;

  const [record, setRecord] = createSignal<NoteContent | null>(null);
  const [recordVersion, setRecordVersion] = createSignal(0);
  const [notFound, setNotFound] = createSignal(false);
  const [loadFailed, setLoadFailed] = createSignal(false);
  // The text lives in the save queue. `textVersion` moves whenever it changes; `outsideVersion` only when
  // it changes from elsewhere than the note editor (loads, outside edits, restores, read-mode edits), so a
  // key press builds no string of the whole note and the editor is not handed its own text back.
  const [textVersion, setTextVersion] = createSignal(0);
  const [outsideVersion, setOutsideVersion] = createSignal(0);
  let editorEditing = false;
  const [saveError, setSaveError] = createSignal<string | null>(null);
  const [mode, setMode] = createSignal<EditorMode>(editorMode());
  const [findOpen, setFindOpen] = createSignal(false);
  const [query, setQuery] = createSignal("");
  const [found, setFound] = createSignal({ current: 0, total: 0 });
  const embedding = createEmbeddingStatus();

  const queue = createSaveQueue({
    write: async (body) => {
      const result = await commands.noteWrite(noteId, body);
      return result.status === "ok" ? { ok: true } : { ok: false, message: result.error.message };
    },
    onSaved: () => props.onChanged(),
    onError: setSaveError,
    onText: () => {
      setTextVersion((version) => version + 1);
      if (!editorEditing) setOutsideVersion((version) => version + 1);
    },
    fallbackError: t.editor.saveError(),
  });
  const text = () => {
    textVersion();
    return queue.text();
  };
  /** The note editor's doc input: the current text, followed only when it changes from outside the editor. */
  const editorDoc = () => {
    outsideVersion();
    return queue.text();
  };

  const [slugs] = createResource(
    changeCounter,
    async (): Promise<NoteSlug[]> => {
      try {
        const result = await commands.notesPaths();
        return result.status === "ok" ? result.data : [];
      } catch {
        return [];
      }
    },
    { initialValue: [] },
  );
  const noteSlugs = () => slugs.latest ?? [];

  /** Reads the note record; a reload while local text is unsaved keeps that text for the autosave to write. */
  async function loadRecord(): Promise<void> {
    let result;
    try {
      result = await commands.noteRead(noteId);
    } catch (error) {
      console.error("[editor] note_read failed", error);
      if (!ended) setLoadFailed(true);
      return;
    }
    if (ended) return;
    if (result.status !== "ok") {
      setNotFound(true);
      setRecord(null);
      return;
    }
    setNotFound(false);
    queue.adopt(result.data.body);
    if (takeOpenInEdit(noteId)) setMode("edit");
    setCurrentNotePath(result.data.path);
    setRecord(result.data);
    setRecordVersion((version) => version + 1);
  }
  void loadRecord();

  const flush = () => queue.flush();

  // Outside edits: a change batch naming the note's path makes it read again.
  createEffect(
    on([changeCounter, () => record()?.path], ([, path]) => {
      const payload = changePayload();
      if (!payload || !path || !changesNamePath(payload, path)) return;
      void (async () => {
        let result;
        try {
          result = await commands.noteRead(noteId);
        } catch {
          result = null;
        }
        if (ended) return;
        if (!result || result.status !== "ok") {
          setNotFound(true);
          return;
        }
        setNotFound(false);
        // Unsaved local text wins: it is written over the disk's version.
        if (result.data.body !== queue.text() && !queue.adopt(result.data.body)) void flush();
        if (result.data.path !== path) {
          await loadRecord();
          props.onChanged();
        }
      })();
    }),
  );

  async function rename(newPath: string): Promise<void> {
    const result = await commands.noteRename(noteId, newPath);
    if (result.status !== "ok") showToast(result.error.message, "error");
    await loadRecord();
    if (result.status === "ok") props.onChanged();
  }

  async function toggleStar(): Promise<void> {
    const current = record();
    if (!current) return;
    const result = await commands.noteSetStarred(noteId, !current.starred);
    if (result.status !== "ok") {
      showToast(result.error.message, "error");
      return;
    }
    await loadRecord();
    props.onChanged();
  }

  function toggleMode(): void {
    const next: EditorMode = mode() === "edit" ? "read" : "edit";
    setMode(next);
    setEditorMode(next);
  }

  /** A stored version replaces the text and is written at once. */
  function restoreVersion(body: string): void {
    queue.edit(body, true);
    void queue.flush();
  }

  function openHistory(): void {
    openHistoryPanel({
      noteId,
      currentBody: queue.text(),
      onRestore: restoreVersion,
      labels: {
        title: t.editor.versionHistory(),
        empty: t.editor.historyEmpty(),
        current: t.editor.historyCurrent(),
        restore: t.editor.historyRestore(),
        compareHint: t.editor.historyCompareHint(),
      },
    });
  }

  function insertTemplate(template: TemplateDto): void {
    const { content, cursor } = expandTemplate(template.content, { title: record()?.title ?? "" });
    const send = () => sendDocumentEvent(INSERT_TEXT, { text: content, cursor });
    if (mode() === "edit") {
      send();
      return;
    }
    setMode("edit");
    setEditorMode("edit");
    setTimeout(() => {
      if (!ended) send();
    }, EDITOR_MOUNT_DELAY_MS);
  }

  function openFind(): void {
    setFindOpen(true);
  }
  function closeFind(): void {
    setFindOpen(false);
    setQuery("");
    setFound({ current: 0, total: 0 });
    sendDocumentEvent(SEARCH_CLOSE);
  }

  function back(): void {
    void flush().then(() => showVault());
  }

  // Window keys and the editor's search counts, while the view lives.
  const onKeyDown = (event: KeyboardEvent) => {
    if (isModKey(event, "e")) {
      event.preventDefault();
      toggleMode();
    } else if (isModKey(event, "f")) {
      event.preventDefault();
      openFind();
    }
  };
  const onSearchCount = (event: Event) => {
    const detail = ((event as CustomEvent).detail ?? {}) as { current?: number; total?: number };
    setFound({ current: Number(detail.current) || 0, total: Number(detail.total) || 0 });
  };
  window.addEventListener("keydown", onKeyDown);
  document.addEventListener(SEARCH_COUNT, onSearchCount);

  let stopProgress: UnlistenFn | null = null;
  void listen<{ pending: number }>("embed://progress", (event) => embedding.take(event.payload.pending))
    .then((unlisten) => {
      if (ended) void unlisten();
      else stopProgress = unlisten;
    })
    .catch((error) => console.error("[editor] embed://progress not followed", error));
  void commands
    .embedStatus()
    .then((result) => {
      if (result.status === "ok" && !ended) embedding.take(result.data.pending);
    })
    .catch(() => {});

  onCleanup(() => {
    ended = true;
    setCurrentNotePath(null);
    embedding.dispose();
    void stopProgress?.();
    window.removeEventListener("keydown", onKeyDown);
    document.removeEventListener(SEARCH_COUNT, onSearchCount);
    // Nobody sees the save-error strip any more, so a failed final save is told in a toast.
    void queue.flush().then((ok) => {
      if (!ok) showToast(queue.lastError() || t.editor.saveError(), "error");
    });
  });

  const context = editorContext(() => record()?.path ?? "", noteSlugs);
  const links = linkOpenContext(noteSlugs, flush);
  const openLink = (target: string) => void openLinkTarget(target, links);
  const headerButton = "flex h-7 w-7 items-center justify-center rounded-[6px] text-text-secondary hover:bg-surface-tertiary";

  return (
    <div class="vt-editor-view relative flex h-full min-h-0 w-full flex-col bg-surface" data-note-id={noteId}>
      <header class="vt-editor-header flex h-12 shrink-0 items-center justify-between gap-3 border-b border-border-subtle bg-surface-secondary px-4">
        <div class="flex min-w-0 items-center gap-3">
          <BackButton label={t.editor.back()} onClick={back} />
          <Breadcrumb
            path={record()?.path ?? ""}
            onFolder={(folder) => {
              setFilterFolder(folder);
              showVault();
            }}
          />
        </div>
        <div class="flex shrink-0 items-center gap-1">
          <button
            type="button"
            class={`vt-mode-toggle ${headerButton}`}
            title={`${mode() === "edit" ? t.editor.modeRead() : t.editor.modeEdit()} (${MODE_SHORTCUT})`}
            aria-label={mode() === "edit" ? "Read" : "Edit"}
            onClick={toggleMode}
          >
            <Show when={mode() === "edit"} fallback={<PencilIcon size={16} />}>
              <BookOpenIcon size={16} />
            </Show>
          </button>
          <button
            type="button"
            class={`vt-note-actions ${headerButton}`}
            aria-label="Note actions"
            onClick={(event) => {
              const current = record();
              if (!current) return;
              const at = { x: event.clientX, y: event.clientY };
              openContextMenu(
                event,
                noteActionEntries(current, toggleStar, {
                  openHistory,
                  text,
                  templates: templates(),
                  chooseTemplate: () => showContextMenu(at, templateMenuEntries(templates(), insertTemplate)),
                }),
              );
            }}
          >
            <EllipsisIcon size={16} />
          </button>
        </div>
      </header>
      <Show when={saveError()}>
        <div class="vt-save-error shrink-0 px-4 py-1.5 text-[11px] text-danger">{saveError()}</div>
      </Show>
      <Show when={findOpen()}>
        <FindBar
          texts={{ find: t.editorSearch.find(), previous: t.editorSearch.previous(), next: t.editorSearch.next(), close: t.editorSearch.close() }}
          query={query()}
          current={found().current}
          total={found().total}
          onQueryChange={(value) => {
            setQuery(value);
            sendDocumentEvent(SEARCH_SET, { query: value });
          }}
          onNext={() => sendDocumentEvent(SEARCH_NEXT)}
          onPrev={() => sendDocumentEvent(SEARCH_PREV)}
          onClose={closeFind}
        />
      </Show>
      <div class="vt-editor-body relative min-h-0 flex-1">
        <Show when={record()?.starred && !notFound()}>
          <div class="vt-star-ribbon pointer-events-none absolute left-0 top-0 z-10 h-11 w-11" style={{ background: "linear-gradient(135deg, #eab308 50%, transparent 50%)" }}>
            <span class="absolute left-[7px] top-[3px] text-[12px] text-white">★</span>
          </div>
        </Show>
        <Switch>
          <Match when={notFound()}>
            <div class="vt-note-gone flex h-full flex-col items-center justify-center gap-3 text-[13px] text-text-secondary">
              <span>{t.editor.notFound()}</span>
              <button type="button" class="vt-note-gone-back rounded-md border border-border-subtle px-3 py-1" onClick={() => showVault()}>
                {t.editor.back()}
              </button>
            </div>
          </Match>
          <Match when={record() === null}>
            <div class="vt-note-loading flex h-full items-center justify-center text-[13px] text-text-tertiary">
              {loadFailed() ? t.editor.loadError() : t.editor.loading()}
            </div>
          </Match>
          <Match when={record() !== null}>
            <div class="vt-editor-scroll h-full overflow-y-auto">
              <TitleField
                path={record()?.path ?? ""}
                version={recordVersion()}
                locked={isNoteHidden(noteId, record()?.path ?? "")}
                lockedLabel={t.actions.lockedBadge()}
                onRename={(path) => void rename(path)}
                onInvalidName={() => showToast(t.editor.invalidNoteName(), "error")}
              />
              <Show
                when={mode() === "edit"}
                fallback={
                  <div class="px-[var(--prose-side-pad)] pb-8">
                    <ReadView
                      body={text()}
                      noteSlugs={noteSlugs}
                      onBodyChange={(next) => queue.edit(next, true)}
                      onWikilinkOpen={openLink}
                    />
                  </div>
                }
              >
                <NoteEditor
                  doc={editorDoc()}
                  isDark={props.isDark}
                  lineNumbers={lineNumbers()}
                  searchPhrases={searchPhrases()}
                  initialCursor={() => initialCursor}
                  context={context}
                  onChange={(next, changed) => {
                    // The editor echoes text the view handed it as unchanged; that must not clear a pending save.
                    if (!changed && next() === queue.text()) return;
                    editorEditing = true;
                    try {
                      queue.edit(next, changed);
                    } finally {
                      editorEditing = false;
                    }
                  }}
                  onSave={() => void queue.save()}
                  onWikilinkOpen={openLink}
                />
              </Show>
            </div>
          </Match>
        </Switch>
      </div>
      <StatusBar
        version={textVersion()}
        text={queue.text}
        embedding={embedding}
        texts={{ stats: t.editor.stats(), embedding: t.editor.embedding(), embedDone: t.editor.embedDone() }}
      />
    </div>
  );
}
