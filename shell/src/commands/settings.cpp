// Search and settings commands.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {


IpcResult<ObsidianSettingsDto> obsidian_settings(AppState&) { return ipc_fail(not_implemented("obsidian_settings")); }

IpcResult<ObsidianSettingsDto> obsidian_import(AppState&, std::string) { return ipc_fail(not_implemented("obsidian_import")); }

IpcResult<std::string> obsidian_theme_css(AppState&, std::string) { return ipc_fail(not_implemented("obsidian_theme_css")); }

IpcResult<ObsidianSettingsDto> obsidian_set_css_theme(AppState&, std::optional<std::string>) { return ipc_fail(not_implemented("obsidian_set_css_theme")); }

IpcResult<ObsidianAppConfigDto> vault_obsidian_config(AppState&) { return ipc_fail(not_implemented("vault_obsidian_config")); }


IpcResult<McpConfig> mcp_config(AppState&) { return ipc_fail(not_implemented("mcp_config")); }

IpcResult<McpHttpInfo> mcp_http_info(AppState&) { return ipc_fail(not_implemented("mcp_http_info")); }

IpcResult<std::string> mcp_http_regenerate_token(AppState&) { return ipc_fail(not_implemented("mcp_http_regenerate_token")); }

IpcResult<bool> mcp_http_autostart_get() { return ipc_fail(not_implemented("mcp_http_autostart_get")); }

IpcResult<void> mcp_http_set_autostart(AppState&, bool) { return ipc_fail(not_implemented("mcp_http_set_autostart")); }



}  // namespace vantorel_lib::commands
