// Commands of the vault session: opening, status, scans, related notes and the map.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

IpcResult<VaultStatus> vault_pick_existing(AppHandle&, AppState&, std::string) { return ipc_fail(not_implemented("vault_pick_existing")); }

IpcResult<VaultStatus> vault_create_new(AppHandle&, AppState&, std::string, std::optional<std::string>) { return ipc_fail(not_implemented("vault_create_new")); }

IpcResult<std::optional<VaultStatus>> vault_status(AppState&) { return ipc_fail(not_implemented("vault_status")); }

IpcResult<void> vault_close(AppState&, EmbedEngine&) { return ipc_fail(not_implemented("vault_close")); }

IpcResult<ScanResult> notes_scan(AppState&) { return ipc_fail(not_implemented("notes_scan")); }

IpcResult<ScanResult> vault_reset_index(AppState&) { return ipc_fail(not_implemented("vault_reset_index")); }

IpcResult<std::optional<std::string>> obsidian_templates_folder(AppState&) { return ipc_fail(not_implemented("obsidian_templates_folder")); }

}  // namespace vantorel_lib::commands
