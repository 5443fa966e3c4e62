// A page that only mounts the note editor, for checking it in the real window before the editor view exists.
// The editor's context is bound to the program's own stores, resolution and IPC client, as the editor view will.
import "../../src/styles/index.css";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorView } from "@codemirror/view";
import { commands } from "@vantorel/core-bindings";
import { convertFileSrc, invoke } from "@vantorel/ipc";
import { resolveImageUrl } from "../../src/app/resolve";
import * as stores from "../../src/app/stores";
import type { EditorContext } from "../../src/editor/context";
import { createNoteEditor, type NoteEditor } from "../../src/editor/noteEditor";
import { candidatesFromSlugs } from "../../src/editor/wikilinkCompletion";

declare global {
  interface Window {
    vantorel?: unknown;
    editorHost: unknown;
  }
}
window.vantorel = { invoke, convertFileSrc };

let editor: Pick<NoteEditor, "view" | "destroy"> | null = null;
let candidates: ReturnType<typeof candidatesFromSlugs> = [];

const context: EditorContext = {
  notePath: () => stores.currentNotePath() ?? "",
  resolveImageUrl: (target) =>
    resolveImageUrl(target, {
      vaultPath: stores.vaultPath(),
      imageNames: stores.imageNames(),
      attachmentFolderKind: stores.obsidianConfig().attachment_folder_kind,
      attachmentFolderPath: stores.obsidianConfig().attachment_folder_path,
      currentNotePath: stores.currentNotePath(),
      convertFileSrc,
    }),
  wikilinkCandidates: () => candidates,
  attachmentSave: (notePath, filename, extHint, bytesB64) => commands.attachmentSave(notePath, filename, extHint, bytesB64),
  reloadImageNames: () => stores.reloadImageNames(),
};

const root = document.getElementById("root")!;
// The page scrolls the editor as the editor view's pane will: the editor itself grows with its text.
Object.assign(root.style, { height: "100vh", overflow: "auto", background: "var(--color-surface)" });
const host = document.createElement("div");
root.append(host);

window.editorHost = {
  async mount(options: {
    path: string; vault: string; lineNumbers?: boolean; dark?: boolean; cursor?: number; reference?: boolean;
  }) {
    editor?.destroy();
    stores.setVaultPath(options.vault);
    stores.setCurrentNotePath(options.path);
    await Promise.all([stores.reloadImageNames(), stores.reloadObsidianConfig()]);
    const slugs = (await invoke("notes_paths")) as Array<{ id: string; path: string; title: string }>;
    candidates = candidatesFromSlugs(slugs);
    const id = slugs.find((s) => s.path === options.path)!.id;
    const note = (await invoke("note_read", { id })) as { body: string };
    document.documentElement.classList.toggle("dark", options.dark === true);
    document.documentElement.classList.toggle("light", options.dark !== true);
    if (options.reference) {
      // Plain CodeMirror with Markdown, wrapping and the whole text read per change: the benchmark's reference.
      const view = new EditorView({
        doc: note.body,
        parent: host,
        extensions: [markdown({ base: markdownLanguage }), EditorView.lineWrapping,
          EditorView.updateListener.of((u) => void (u.docChanged && u.state.doc.toString()))],
      });
      const at = Math.min(options.cursor ?? 0, view.state.doc.length);
      view.focus();
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      editor = { view, destroy: () => view.destroy() };
      return true;
    }
    editor = createNoteEditor(host, {
      doc: note.body,
      isDark: options.dark === true,
      lineNumbers: options.lineNumbers !== false,
      searchPhrases: {},
      initialCursor: () => options.cursor,
      context,
      onChange: () => {},
      onSave: () => void commands.noteWrite(id, editor!.view.state.doc.toString()),
      onWikilinkOpen: () => {},
    });
    return true;
  },
  text: () => editor?.view.state.doc.toString() ?? null,
  view: () => editor?.view,
};
root.dataset.ready = "true";
