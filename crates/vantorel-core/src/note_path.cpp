// The vault-relative path for a new note: folders checked, names sanitised, duplicates numbered
#include "vantorel_core/note_path.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "vantorel_core/note_location.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::note_path {

namespace {

namespace fs = std::filesystem;
namespace unicode = vantorel_storage::unicode;

constexpr std::string_view kUntitled = "Untitled.md";

std::vector<std::string_view> split_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) segments.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

// True when `folder` is a directory (symbolic links followed) whose real path is the
// vault or lies below it without passing through a dot-folder. A link that leads out
// of the vault or into ".trash" / ".obsidian" must not receive the new note.
bool is_content_folder(const fs::path& folder, const fs::path& real_vault) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || ec) return false;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path relative = real.lexically_relative(real_vault);
  if (relative.empty()) return false;
  if (relative == ".") return true;
  for (const auto& component : relative) {
    if (component.native().starts_with('.')) return false;  // "..", or a dot-folder
  }
  return true;
}

// The folder on disk that holds the NFC segment `segment` inside `parent`: the exact
// name first; otherwise a name that differs only in normalisation (a folder created
// with a decomposed name), so that stored NFC paths still find it on a byte-exact
// file system. The smallest matching name wins, to stay deterministic.
std::optional<fs::path> find_child_folder(const fs::path& parent, std::string_view segment,
                                          const fs::path& real_vault) {
  const fs::path exact = parent / fs::path(std::string(segment));
  if (is_content_folder(exact, real_vault)) return exact;

  for (const std::string& name : note_location::entries_with_nfc(parent, segment)) {
    if (name != segment && is_content_folder(parent / name, real_vault)) return parent / name;
  }
  return std::nullopt;
}

bool is_dropped_from_name(unsigned char c) {
  switch (c) {
    case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': case '"':
      return true;
    default:
      return c < 0x20;
  }
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string resolve_new_note_rel(const fs::path& vault_root, std::string_view requested) {
  std::string text(unicode::trim(requested));
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const std::size_t first = text.find_first_not_of('/');
  if (first == std::string::npos) return std::string(kUntitled);
  const std::size_t last = text.find_last_not_of('/');
  text = vantorel_storage::path::to_nfc(std::string_view(text).substr(first, last - first + 1));

  const std::vector<std::string_view> segments = split_segments(text);
  if (segments.empty()) return std::string(kUntitled);

  // Keep leading segments as folders while they name existing content folders; the
  // walk never takes the last segment. Dot-names ("." / ".." / ".trash") end it.
  std::size_t folder_count = 0;
  std::error_code ec;
  const fs::path real_vault = fs::canonical(vault_root, ec);
  if (!ec) {
    fs::path current = vault_root;
    while (folder_count + 1 < segments.size()) {
      const std::string_view segment = segments[folder_count];
      if (segment.starts_with('.')) break;
      std::optional<fs::path> next = find_child_folder(current, segment, real_vault);
      if (!next) break;
      current = std::move(*next);
      ++folder_count;
    }
  }

  std::string name;
  for (std::size_t i = folder_count; i < segments.size(); ++i) {
    for (char c : segments[i]) {
      if (!is_dropped_from_name(static_cast<unsigned char>(c))) name.push_back(c);
    }
  }
  name = vantorel_storage::path::sanitize_segment(name);

  for (;;) {
    std::size_t cut = 0;
    if (ends_with_ascii_nocase(name, ".markdown")) {
      cut = 9;
    } else if (ends_with_ascii_nocase(name, ".md")) {
      cut = 3;
    } else {
      break;
    }
    if (cut == name.size()) return std::string(kUntitled);
    name.resize(name.size() - cut);
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return std::string(kUntitled);
  name += ".md";

  std::string result;
  for (std::size_t i = 0; i < folder_count; ++i) {
    result += segments[i];
    result.push_back('/');
  }
  return result + name;
}

}  // namespace vantorel_core::note_path
