// The vault's folders for the sidebar's tree: hidden folders, attachment-only folders
// and the folders the vault's Obsidian settings exclude are left out.
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "vantorel_core/folder_tree.hpp"
#include "vantorel_core/obsidian_app_config.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace app_json = vantorel_core::obsidian::app_json;

// The user's excluded-files filters, then the fixed attachment folder as a prefix.
// Without a readable settings file nothing is excluded.
std::vector<std::string> ignore_filters(const fs::path& root) {
  auto config = app_json::read_app_config(root);
  if (!config || !*config) return {};
  std::vector<std::string> filters = std::move((*config)->user_ignore_filters);
  if ((*config)->attachment_folder_kind == "fixed" && (*config)->attachment_folder_path) {
    filters.push_back(*(*config)->attachment_folder_path + "/");
  }
  return filters;
}

}  // namespace

IpcResult<std::vector<std::string>> vault_folders(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  std::vector<std::string> paths;
  for (auto& folder : vantorel_core::folder_tree::walk(handles->root)) {
    if (folder.rel.empty()) continue;
    // A folder with files but no note anywhere below it holds attachments only; one
    // without any file is kept, as the user may have just made it.
    if (folder.holds_other && !folder.holds_markdown) continue;
    paths.push_back(std::move(folder.rel));
  }
  std::sort(paths.begin(), paths.end());
  // Two names that differ only in Unicode normalisation are one folder here.
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  const std::vector<std::string> filters = ignore_filters(handles->root);
  if (!filters.empty()) {
    std::erase_if(paths, [&](const std::string& path) { return app_json::matches_ignore_filters(path, filters); });
  }
  return paths;
}

}  // namespace vantorel_lib::commands
