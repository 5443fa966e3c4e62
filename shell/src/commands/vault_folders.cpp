// The vault's folders for the sidebar's tree: hidden folders, attachment-only folders
// and the folders the vault's Obsidian settings exclude are left out.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "vantorel_core/obsidian_app_config.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace app_json = vantorel_core::obsidian::app_json;

struct Folder {
  std::string rel;     // vault-relative, "/"-separated, NFC; empty for the vault itself
  std::size_t parent;  // index of the enclosing folder
  bool holds_markdown = false;
  bool holds_other = false;
};

bool is_markdown_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".DS_Store" has no extension
  const std::string extension = vantorel_storage::unicode::ascii_lower(name.substr(dot + 1));
  return extension == "md" || extension == "markdown";
}

// Every folder below the root, parents before their children, with what files lie in
// it or below it. Links are neither followed nor counted; what cannot be read is passed
// over. A folder whose name is not UTF-8 is left out with its contents: its text would
// name another folder.
std::vector<Folder> walk_folders(const fs::path& root) {
  std::vector<Folder> folders{Folder{"", 0}};
  std::vector<std::pair<fs::path, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [dir, index] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path file_name = it->path().filename();
      const std::string& name = file_name.native();
      const fs::file_status status = it->symlink_status(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      if (fs::is_directory(status)) {
        if (name.starts_with('.') || !vantorel_storage::unicode::is_valid_utf8(name)) continue;
        const std::string segment = vantorel_storage::path::to_nfc(name);
        std::string rel = index == 0 ? segment : folders[index].rel + "/" + segment;
        pending.emplace_back(it->path(), folders.size());
        folders.push_back(Folder{std::move(rel), index});
      } else if (fs::is_regular_file(status) && index != 0) {
        (is_markdown_name(name) ? folders[index].holds_markdown : folders[index].holds_other) = true;
      }
    }
  }
  // Children come after their parents: one backward pass carries the marks upwards.
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    Folder& parent = folders[folders[i].parent];
    parent.holds_markdown = parent.holds_markdown || folders[i].holds_markdown;
    parent.holds_other = parent.holds_other || folders[i].holds_other;
  }
  return folders;
}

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
  for (auto& folder : walk_folders(handles->root)) {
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
