// The five action dialogs the application root hosts, each opened by its request slot.
import { t } from "../i18n";
import { fill } from "../i18n/fill";
import { PromptDialog } from "../ui/PromptDialog";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { refresh } from "../app/stores";
import {
  deleteFolderRequest,
  deleteNoteRequest,
  newFolderRequest,
  renameFolderRequest,
  renameNoteRequest,
  setDeleteFolderRequest,
  setDeleteNoteRequest,
  setNewFolderRequest,
  setRenameFolderRequest,
  setRenameNoteRequest,
} from "./requests";
import { closeTabsOfDeletedNote, createFolder, deleteFolder, deleteNote, renameFolder, renameNote } from "./noteActions";
import { childFolderPath } from "./notePaths";

async function refreshWhen(done: Promise<boolean>): Promise<boolean> {
  const ok = await done;
  if (ok) refresh();
  return ok;
}

export function ActionDialogs() {
  return (
    <>
      <PromptDialog
        open={renameNoteRequest() !== null}
        title={t.actions.renameNoteTitle()}
        placeholder={t.actions.renameNotePlaceholder()}
        initialValue={renameNoteRequest()?.currentPath ?? ""}
        confirmLabel={t.actions.renameBtn()}
        cancelLabel={t.common.cancel()}
        onConfirm={(value) => {
          const request = renameNoteRequest();
          setRenameNoteRequest(null);
          if (request) void refreshWhen(renameNote(request.id, value));
        }}
        onCancel={() => setRenameNoteRequest(null)}
      />
      <ConfirmDialog
        open={deleteNoteRequest() !== null}
        danger
        title={t.actions.deleteNoteTitle()}
        message={fill(t.actions.deleteNoteMessage(), { label: deleteNoteRequest()?.label ?? "" })}
        confirmLabel={t.actions.delete()}
        cancelLabel={t.common.cancel()}
        onConfirm={() => {
          const request = deleteNoteRequest();
          setDeleteNoteRequest(null);
          if (!request) return;
          void refreshWhen(deleteNote(request.id)).then((ok) => ok && closeTabsOfDeletedNote(request.id));
        }}
        onCancel={() => setDeleteNoteRequest(null)}
      />
      <PromptDialog
        open={newFolderRequest() !== null}
        title={t.actions.newFolderTitle()}
        placeholder={t.actions.newFolderPlaceholder()}
        initialValue=""
        confirmLabel={t.actions.create()}
        cancelLabel={t.common.cancel()}
        onConfirm={(value) => {
          const request = newFolderRequest();
          setNewFolderRequest(null);
          if (request) void refreshWhen(createFolder(childFolderPath(request.parent, value)));
        }}
        onCancel={() => setNewFolderRequest(null)}
      />
      <PromptDialog
        open={renameFolderRequest() !== null}
        title={t.actions.renameFolderTitle()}
        placeholder={t.actions.renameFolderPlaceholder()}
        initialValue={renameFolderRequest()?.path ?? ""}
        confirmLabel={t.actions.renameBtn()}
        cancelLabel={t.common.cancel()}
        onConfirm={(value) => {
          const request = renameFolderRequest();
          setRenameFolderRequest(null);
          if (request) void refreshWhen(renameFolder(request.path, value));
        }}
        onCancel={() => setRenameFolderRequest(null)}
      />
      <ConfirmDialog
        open={deleteFolderRequest() !== null}
        danger
        title={t.actions.deleteFolderTitle()}
        message={fill(t.actions.deleteFolderMessage(), {
          path: deleteFolderRequest()?.path ?? "",
          count: deleteFolderRequest()?.noteCount ?? 0,
        })}
        confirmLabel={t.actions.delete()}
        cancelLabel={t.common.cancel()}
        onConfirm={() => {
          const request = deleteFolderRequest();
          setDeleteFolderRequest(null);
          if (request) void refreshWhen(deleteFolder(request.path));
        }}
        onCancel={() => setDeleteFolderRequest(null)}
      />
    </>
  );
}
