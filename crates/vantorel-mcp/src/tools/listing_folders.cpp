// The list_folders tool: the vault's folders outside hidden ones
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "tools/search_rows.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/path.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace fs = std::filesystem;

// Collects the folders below `dir` (relative paths as "a/b", NFC). Hidden folders are
// neither listed nor entered; symbolic links are not followed; unreadable entries are
// skipped, and a folder that cannot be opened is listed without its contents.
void collect_folders(const fs::path& root, const fs::path& dir, std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::none, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    if (!entry.is_directory(type_ec) || type_ec || entry.is_symlink(type_ec) || type_ec) continue;
    const std::string name = entry.path().filename().native();
    if (name.starts_with('.')) continue;
    // A name that is not UTF-8 cannot be written as a vault path (it would read as its
    // parent's); no note below it can be indexed either.
    auto rel = vantorel_storage::path::rel_to_posix_checked(entry.path().lexically_relative(root));
    if (!rel || rel->empty()) continue;
    out.push_back(std::move(*rel));
    collect_folders(root, entry.path(), out);
  }
}

vantorel_core::Result<std::vector<std::string>> scan_folders(const fs::path& root) {
  // Only the vault folder itself must be readable; everything below is best effort.
  std::error_code ec;
  fs::directory_iterator probe(root, fs::directory_options::none, ec);
  if (ec) return vantorel_core::fail(vantorel_core::CoreError::io(ec));
  std::vector<std::string> folders;
  collect_folders(root, root, folders);
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool is_at_or_below(const std::string& folder, const std::string& locked) {
  return folder == locked || (folder.size() > locked.size() && folder.starts_with(locked) && folder[locked.size()] == '/');
}

}  // namespace

McpResult<CallToolResult> VaultMcp::list_folders() const {
  const VaultMcpState& state = *shared_state();
  auto scanned = scan_folders(state.vault_root);
  if (!scanned) return mcp_fail(rows::internal("scan folders: ", scanned.error()));
  std::vector<std::string> folders = std::move(*scanned);

  std::vector<std::string> locked;
  auto listed = rows::each_row(state.pool, "SELECT path FROM folder_locks ORDER BY path", rows::no_params,
                               [&](db::Statement& row) { locked.push_back(row.text(0)); });
  if (!listed) return mcp_fail(rows::internal("lock list: ", listed.error()));
  std::erase_if(folders, [&](const std::string& folder) {
    return std::any_of(locked.begin(), locked.end(), [&](const std::string& l) { return is_at_or_below(folder, l); });
  });

  // Every live note counts in each listed folder above it, locked notes included.
  std::unordered_map<std::string, std::int64_t> counts;
  for (const auto& folder : folders) counts.emplace(folder, 0);
  auto noted = rows::each_row(state.pool, "SELECT path FROM notes WHERE deleted_at IS NULL", rows::no_params,
                              [&](db::Statement& row) {
                                const std::string_view path = row.text_view(0);
                                for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
                                     slash = path.find('/', slash + 1)) {
                                  const auto it = counts.find(std::string(path.substr(0, slash)));
                                  if (it != counts.end()) ++it->second;
                                }
                              });
  if (!noted) return mcp_fail(rows::db_failure(noted.error()));

  Json list = Json::array();
  for (const auto& folder : folders) {
    Json entry = Json::object();
    entry["path"] = folder;
    entry["note_count"] = counts[folder];
    list.push_back(std::move(entry));
  }
  Json answer = Json::object();
  answer["folders"] = std::move(list);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
