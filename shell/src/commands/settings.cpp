// Search and settings commands.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

IpcResult<McpConfig> mcp_config(AppState&) { return ipc_fail(not_implemented("mcp_config")); }

IpcResult<McpHttpInfo> mcp_http_info(AppState&) { return ipc_fail(not_implemented("mcp_http_info")); }

IpcResult<std::string> mcp_http_regenerate_token(AppState&) { return ipc_fail(not_implemented("mcp_http_regenerate_token")); }

IpcResult<bool> mcp_http_autostart_get() { return ipc_fail(not_implemented("mcp_http_autostart_get")); }

IpcResult<void> mcp_http_set_autostart(AppState&, bool) { return ipc_fail(not_implemented("mcp_http_set_autostart")); }

}  // namespace vantorel_lib::commands
