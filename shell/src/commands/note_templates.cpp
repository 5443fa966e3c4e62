// templates_list: the Markdown files of one vault folder with their text, as templates.
#include <algorithm>

#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace unicode = vantorel_storage::unicode;

inline constexpr std::string_view kDefaultTemplateFolder = "templates";

// The stem of a template file name: its extension is "md" in any ASCII case and its
// stem is not empty. A name whose only dot is its first character has no extension.
std::optional<std::string> template_stem(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  const std::string_view stem = std::string_view(name).substr(0, dot);
  if (extension.size() != 2 || !unicode::is_valid_utf8(extension) || !unicode::is_valid_utf8(stem)) {
    return std::nullopt;
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (lower(extension[0]) != 'm' || lower(extension[1]) != 'd') return std::nullopt;
  return std::string(stem);
}

// The text with one leading byte-order mark removed; "" when unreadable or not UTF-8.
std::string template_text(const fs::path& file) {
  auto bytes = vantorel_core::note_files::read_bytes(file);
  if (!bytes || !unicode::is_valid_utf8(*bytes)) return {};
  return std::string(vantorel_storage::path::strip_utf8_bom(*bytes));
}

std::string_view folder_argument(std::string_view folder) {
  folder = trimmed_folder(folder);
  return folder.empty() ? kDefaultTemplateFolder : folder;
}

}  // namespace

IpcResult<std::vector<TemplateDto>> templates_list(AppState& state, std::string folder) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // A folder the path guard refuses is read like a missing one.
  auto location = guarded_location(handles->root, folder_argument(folder));
  if (!location) return std::vector<TemplateDto>{};

  auto real_root = vantorel_core::note_files::real_location(fs::absolute(handles->root));
  if (!real_root) return std::vector<TemplateDto>{};

  std::error_code ec;
  fs::directory_iterator entries(location->real, ec);
  if (ec) return std::vector<TemplateDto>{};
  std::vector<TemplateDto> templates;
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    // Folders named like templates are left out; anything else named so is listed.
    std::error_code type_ec;
    if (entries->is_directory(type_ec)) continue;
    auto stem = template_stem(entries->path().filename().string());
    if (!stem) continue;
    // A template that is a link out of the vault is no template of this vault.
    auto real = vantorel_core::note_files::real_location(entries->path());
    if (!real || !vantorel_core::note_files::is_within(*real_root, *real)) continue;
    templates.push_back(TemplateDto{std::move(*stem), template_text(entries->path())});
  }
  if (ec) {
    return ipc_fail(ipc_error::make_error(
        "Io", fmt::format("read templates dir: {}", vantorel_core::note_files::os_error_text(ec)), true));
  }
  std::vector<std::pair<std::string, TemplateDto>> keyed;
  keyed.reserve(templates.size());
  for (auto& entry : templates) keyed.emplace_back(unicode::to_lower(entry.name), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  templates.clear();
  for (auto& [key, entry] : keyed) templates.push_back(std::move(entry));
  return templates;
}

}  // namespace vantorel_lib::commands
