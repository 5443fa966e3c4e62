// Commands on notes and folders.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

IpcResult<NoteContent> note_read(AppState&, std::string) { return ipc_fail(not_implemented("note_read")); }

IpcResult<NoteSummary> note_write(AppState&, std::string, std::string) { return ipc_fail(not_implemented("note_write")); }

IpcResult<std::vector<NoteHistoryEntry>> note_history_list(AppState&, std::string) { return ipc_fail(not_implemented("note_history_list")); }

IpcResult<std::string> note_history_get(AppState&, double) { return ipc_fail(not_implemented("note_history_get")); }

IpcResult<CreatedNote> note_create(AppState&, std::string, std::optional<std::string>) { return ipc_fail(not_implemented("note_create")); }

IpcResult<CreatedNote> note_import(AppState&, std::string, std::string, std::optional<std::string>) { return ipc_fail(not_implemented("note_import")); }

IpcResult<std::vector<TemplateDto>> templates_list(AppState&, std::string) { return ipc_fail(not_implemented("templates_list")); }


}  // namespace vantorel_lib::commands
