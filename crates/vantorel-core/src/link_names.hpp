// How a note's path and title give the names that links resolve by: shared by the full
// resolution pass and the look-ups for a few names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer::link_names {

// The path without a final ".md" or ".markdown" (lower case, exact), if it has one.
inline std::optional<std::string_view> stem_of(std::string_view path) {
  if (path.ends_with(".md")) return path.substr(0, path.size() - 3);
  if (path.ends_with(".markdown")) return path.substr(0, path.size() - 9);
  return std::nullopt;
}

inline std::string_view after_last_slash(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The title in Unicode lower case, written into `out` so that a scan reuses one string.
inline void lower_title_into(std::string& out, std::string_view title) {
  for (const char c : title) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out = vantorel_storage::unicode::to_lower(title);
      return;
    }
  }
  // ASCII: the same as unicode::to_lower without a new string.
  out.assign(title);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace vantorel_core::indexer::link_names
