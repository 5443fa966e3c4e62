// Commands on notes and folders.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

// Answers each command here with a failed IpcResult that carries the command's own name, and does
// nothing else. The parameters have no names because no body reads them, so the answer is the same
// for any argument. Session handles are not asked for either, so whether a vault is open makes no
// difference. The commands share no state and can be called in any order.
IpcResult<std::vector<NoteSummary>> notes_list(AppState&, NoteSort, std::int32_t, std::int32_t) { return ipc_fail(not_implemented("notes_list")); }

IpcResult<std::vector<NoteSummary>> query_notes(AppState&, std::string) { return ipc_fail(not_implemented("query_notes")); }

IpcResult<std::vector<NoteSlug>> notes_paths(AppState&) { return ipc_fail(not_implemented("notes_paths")); }

// Needs no AppState, like the next two commands: both arguments come from the caller alone. The
// result has no value, but it is still a failure, so the caller cannot take the export as written.
IpcResult<void> export_write(std::string, std::string) { return ipc_fail(not_implemented("export_write")); }

IpcResult<void> export_write_bytes(std::string, std::string) { return ipc_fail(not_implemented("export_write_bytes")); }

IpcResult<void> open_path(std::string) { return ipc_fail(not_implemented("open_path")); }

IpcResult<std::vector<NoteSummary>> note_backlinks(AppState&, std::string) { return ipc_fail(not_implemented("note_backlinks")); }

IpcResult<std::vector<TagCount>> vault_tags(AppState&) { return ipc_fail(not_implemented("vault_tags")); }

IpcResult<GraphDataDto> graph_data(AppState&) { return ipc_fail(not_implemented("graph_data")); }

// An absent optional argument is not told apart from a given one; no path is made up for the
// answer.
IpcResult<std::string> attachment_save(AppState&, std::optional<std::string>, std::string, std::optional<std::string>, std::string) { return ipc_fail(not_implemented("attachment_save")); }

IpcResult<StringMap> vault_image_basenames(AppState&) { return ipc_fail(not_implemented("vault_image_basenames")); }

IpcResult<std::string> note_rename(AppState&, std::string, std::string) { return ipc_fail(not_implemented("note_rename")); }

// The failure keeps the page from treating the note as deleted.
IpcResult<void> note_delete(AppState&, std::string) { return ipc_fail(not_implemented("note_delete")); }

IpcResult<std::vector<NoteSummary>> notes_trash(AppState&) { return ipc_fail(not_implemented("notes_trash")); }

// Fails instead of returning counts of zero, which would read as an empty vault.
IpcResult<SidebarCounts> sidebar_counts(AppState&) { return ipc_fail(not_implemented("sidebar_counts")); }

IpcResult<void> note_restore(AppState&, std::string) { return ipc_fail(not_implemented("note_restore")); }

IpcResult<void> note_purge(AppState&, std::string) { return ipc_fail(not_implemented("note_purge")); }

IpcResult<void> note_purge_all(AppState&) { return ipc_fail(not_implemented("note_purge_all")); }

// The flag is not looked at, so setting and clearing the star get the same answer.
IpcResult<void> note_set_starred(AppState&, std::string, bool) { return ipc_fail(not_implemented("note_set_starred")); }

IpcResult<void> note_set_locked(AppState&, std::string, bool) { return ipc_fail(not_implemented("note_set_locked")); }

IpcResult<void> folder_set_locked(AppState&, std::string, bool) { return ipc_fail(not_implemented("folder_set_locked")); }

IpcResult<VaultLocks> vault_locks(AppState&) { return ipc_fail(not_implemented("vault_locks")); }

// An error rather than an empty list, which would mean that the vault has no folders.
IpcResult<std::vector<std::string>> vault_folders(AppState&) { return ipc_fail(not_implemented("vault_folders")); }

IpcResult<void> folder_create(AppState&, std::string) { return ipc_fail(not_implemented("folder_create")); }

IpcResult<void> folder_rename(AppState&, std::string, std::string) { return ipc_fail(not_implemented("folder_rename")); }

IpcResult<void> folder_delete(AppState&, std::string) { return ipc_fail(not_implemented("folder_delete")); }

}  // namespace vantorel_lib::commands
