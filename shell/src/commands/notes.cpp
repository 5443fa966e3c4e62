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

IpcResult<void> export_write(std::string, std::string) { return ipc_fail(not_implemented("export_write")); }

IpcResult<void> export_write_bytes(std::string, std::string) { return ipc_fail(not_implemented("export_write_bytes")); }

IpcResult<void> open_path(std::string) { return ipc_fail(not_implemented("open_path")); }

IpcResult<GraphDataDto> graph_data(AppState&) { return ipc_fail(not_implemented("graph_data")); }

IpcResult<std::string> attachment_save(AppState&, std::optional<std::string>, std::string, std::optional<std::string>, std::string) { return ipc_fail(not_implemented("attachment_save")); }

IpcResult<StringMap> vault_image_basenames(AppState&) { return ipc_fail(not_implemented("vault_image_basenames")); }


}  // namespace vantorel_lib::commands
