// Commands of the vault session still to be written: recent list, related notes, the map.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

IpcResult<std::vector<RecentEntry>> vault_recent() { return ipc_fail(not_implemented("vault_recent")); }

IpcResult<VectorMap> vector_map(AppState&, std::vector<std::string>) { return ipc_fail(not_implemented("vector_map")); }

IpcResult<std::vector<NoteSummary>> note_related(AppState&, std::string, std::uint32_t) { return ipc_fail(not_implemented("note_related")); }

}  // namespace vantorel_lib::commands
