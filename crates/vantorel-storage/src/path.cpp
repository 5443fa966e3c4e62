// Canonical vault-relative path text (forward slashes, NFC) and file-name sanitising
#include "vantorel_storage/path.hpp"

#include <array>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_storage::path {

namespace {

// Ordinary name components only: the root, "." and ".." never reach the result,
// and ".." is dropped rather than resolved against the component before it.
bool is_name_component(const std::string& component) {
  return !component.empty() && component != "." && component != ".." && component.front() != '/';
}

// Joins the name components; `invalid` tells whether a non-UTF-8 one was dropped.
std::string join_components(const std::filesystem::path& path, bool& invalid) {
  invalid = false;
  std::string joined;
  for (const auto& component : path) {
    const std::string& name = component.native();
    if (!is_name_component(name)) continue;
    if (!unicode::is_valid_utf8(name)) {
      invalid = true;
      continue;
    }
    if (!joined.empty()) joined.push_back('/');
    joined += name;
  }
  return unicode::to_nfc(joined);
}

bool is_forbidden_in_segment(unsigned char c) {
  switch (c) {
    case '*': case ':': case '<': case '>': case '?': case '\\': case '|': case '"':
      return true;
    default:
      return c < 0x20;
  }
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_reserved_device_name(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  std::string upper;
  upper.reserve(stem.size());
  for (char c : stem) upper.push_back(ascii_upper(c));
  for (std::string_view name : kPlain) {
    if (upper == name) return true;
  }
  // COM1..COM9 and LPT1..LPT9; COM0 and LPT0 are ordinary names.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string rel_to_posix(const std::filesystem::path& path) {
  bool invalid = false;
  return join_components(path, invalid);
}

std::optional<std::string> rel_to_posix_checked(const std::filesystem::path& path) {
  bool invalid = false;
  std::string joined = join_components(path, invalid);
  if (invalid) return std::nullopt;
  return joined;
}

std::string to_nfc(std::string_view text) { return unicode::to_nfc(text); }

std::string_view strip_utf8_bom(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

std::string sanitize_segment(std::string_view segment) {
  // Every character replaced or trimmed here is ASCII, so working on bytes never
  // touches a multi-byte sequence.
  std::string name(segment);
  for (char& c : name) {
    if (is_forbidden_in_segment(static_cast<unsigned char>(c))) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "_";

  const std::size_t dot = name.find('.');
  const std::string_view stem = std::string_view(name).substr(0, dot);
  if (stem.empty() || !is_reserved_device_name(stem)) return name;
  std::string reserved(stem);
  reserved.push_back('_');
  if (dot != std::string::npos) reserved.append(name, dot, std::string::npos);
  return reserved;
}

std::string sanitize_relative(std::string_view relative) {
  std::string out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view segment = relative.substr(start, slash - start);
    if (!segment.empty()) {
      if (!out.empty()) out.push_back('/');
      out += sanitize_segment(segment);
    }
    start = slash + 1;
  }
  return out;
}

}  // namespace vantorel_storage::path
