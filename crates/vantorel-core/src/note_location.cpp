// The path guard: refused path shapes, the lookup of stored NFC paths on disk, and the
// real location of a path inside the vault.
#include "vantorel_core/note_location.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "vantorel_core/note_files.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::note_location {

namespace {

namespace fs = std::filesystem;
namespace unicode = vantorel_storage::unicode;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;

bool exists_no_follow(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The path as found on disk below `root`, '/'-separated.
Expected<std::string, Failure> find_on_disk(const fs::path& root, std::string_view rel) {
  std::string found;
  fs::path current = root;
  bool present = true;  // below a missing entry nothing can be found
  for (const std::string_view component : split_path(rel)) {
    if (component.empty() || component == ".") continue;
    std::string name(component);
    if (present && !exists_no_follow(current / name)) {
      const std::vector<std::string> twins = entries_with_nfc(current, unicode::to_nfc(name));
      if (twins.size() > 1) return unexpected(Failure{Refusal::Ambiguous, {}});
      if (twins.size() == 1) {
        name = twins.front();
      } else {
        present = false;
      }
    }
    if (!found.empty()) found.push_back('/');
    found += name;
    current /= name;
  }
  return found;
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::vector<std::string_view> split_path(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = unicode::decode_at(text, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  }
  return false;
}

std::optional<Refusal> check_relative(std::string_view rel) {
  if (rel.find('\0') != std::string_view::npos) return Refusal::Nul;
  if (has_control_character(rel)) return Refusal::Control;
  const auto components = split_path(rel);
  bool any = false;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    if (component.empty()) continue;
    // "." is skipped inside the path; at its very start it is not a plain name.
    if ((component == "." && i == 0) || component == "..") return Refusal::DotDot;
    if (component == ".") continue;
    // The trash, the vault's state folder and other tools' folders are not the notes'.
    if (component.front() == '.') return Refusal::Hidden;
    any = true;
  }
  if (!any) return Refusal::Empty;
  return std::nullopt;
}

std::vector<std::string> entries_with_nfc(const fs::path& folder, std::string_view nfc_name) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name == nfc_name) {
      names.push_back(name);
      continue;
    }
    // A name already in NFC differs from the wanted one: only others need converting.
    if (!unicode::is_valid_utf8(name) || unicode::is_nfc(name)) continue;
    if (unicode::to_nfc(name) == nfc_name) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Expected<Location, Failure> locate(const fs::path& vault_root, std::string_view rel) {
  if (auto refused = check_relative(rel)) return unexpected(Failure{*refused, {}});
  auto disk_rel = find_on_disk(vault_root, rel);
  if (!disk_rel) return unexpected(disk_rel.error());

  Location location;
  location.disk_rel = std::move(*disk_rel);
  location.joined = vault_root / fs::path(location.disk_rel);
  auto root = note_files::real_location(fs::absolute(vault_root));
  auto real = note_files::real_location(fs::absolute(location.joined));
  if (!root || !real) return unexpected(Failure{Refusal::Unresolvable, !root ? root.error() : real.error()});
  if (!note_files::is_within(*root, *real)) return unexpected(Failure{Refusal::Outside, {}});
  // As spelled on disk; rel_to_posix would bring it to NFC.
  std::string real_disk_rel = real->lexically_relative(*root).generic_string();
  if (real_disk_rel == ".") real_disk_rel.clear();
  location.real_rel = vantorel_storage::path::rel_to_posix(real_disk_rel);
  // A link inside the vault may not lead into a hidden folder either.
  for (const std::string_view component : split_path(location.real_rel)) {
    if (component.starts_with('.')) return unexpected(Failure{Refusal::Hidden, {}});
  }
  location.real = std::move(*real);
  if (location.real_rel != real_disk_rel && !location.real_rel.empty()) {
    // Another spelling on disk: the stored NFC path stands for this file only when it
    // leads here too.
    auto by_nfc = find_on_disk(*root, location.real_rel);
    location.owns_row = by_nfc && (*by_nfc == real_disk_rel || same_file(*root / *by_nfc, location.real));
  }
  return location;
}

}  // namespace vantorel_core::note_location
