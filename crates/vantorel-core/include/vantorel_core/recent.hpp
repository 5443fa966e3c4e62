#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_core/error.hpp"

// The recent-vaults list "recent.json" in the data root: the vaults opened in the
// desktop application, newest first, and the vault to reopen at the next start.
namespace vantorel_core::recent {

inline constexpr char kRecentFile[] = "recent.json";
inline constexpr std::size_t kMaxRecent = 10;

struct RecentList {
  std::vector<std::string> recent;
  std::optional<std::string> last;

  friend bool operator==(const RecentList&, const RecentList&) = default;
};

// A missing or unparsable file reads as an empty list; Io when it exists but cannot
// be read as UTF-8 text.
Result<RecentList> load();
Result<void> save(const RecentList& list);
// The vault to reopen; none on any failure.
std::optional<std::string> last();

// The opening rule: the path moves to the front (no duplicates), the list keeps the
// ten newest entries, and the path becomes the vault to reopen.
void record_opening(RecentList& list, const std::string& vault_path);

// The file's text: two-space indentation, "recent" then "last", no final line feed.
Result<std::string> render(const RecentList& list);
// The list in a file's text, or nothing when the text is not a valid list.
std::optional<RecentList> parse(std::string_view text);

}  // namespace vantorel_core::recent
