// Checks made before a folder is opened as a vault
#include "vantorel_core/vault.hpp"

#include <set>
#include <vector>

#include <spdlog/spdlog.h>

#include "vantorel_core/path_text.hpp"
#include "vantorel_core/platform.hpp"

namespace vantorel_core::vault {

namespace {

namespace fs = std::filesystem;

// Folds A to Z and compares other bytes exactly, so the result does not depend on the locale.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One folder being listed, and its identity so that links back into it are not
// followed while the walk is inside it.
struct Frame {
  fs::directory_iterator entries;
  // Empty if no identity could be obtained; such a folder is walked but not entered in on_path, so
  // there is nothing to erase when it is left.
  std::optional<platform::FileIdentity> identity;
};

}  // namespace

// Looks at the text after the last dot: "a.md" and "notes.v2.MARKDOWN" match, "readme", "a.md.txt"
// and the hidden ".md" do not.
bool is_markdown_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return iequals_ascii(extension, "md") || iequals_ascii(extension, "markdown");
}

// Stops at the first match. A folder that cannot be listed makes the whole call fail, since
// answering false would claim that the tree had been searched completely.
Result<bool> has_markdown_file(const fs::path& folder) {
  // Depth-first with an explicit stack: a deep tree cannot exhaust the call stack.
  std::vector<Frame> stack;
  // Holds the folders from the root down to the current one, not everything visited. A folder
  // reachable by two separate routes may be walked twice, but a link to an ancestor is refused,
  // which keeps the walk finite.
  std::set<platform::FileIdentity> on_path;
  const auto enter = [&](const fs::path& dir) -> Result<void> {
    std::error_code ec;
    fs::directory_iterator entries(dir, ec);
    if (ec) return fail(CoreError::io(ec));
    auto identity = platform::file_identity(dir);
    if (identity) on_path.insert(*identity);
    stack.push_back(Frame{std::move(entries), identity});
    return {};
  };
  if (auto entered = enter(folder); !entered) return fail(std::move(entered).error());

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.entries == fs::directory_iterator()) {
      // Leaving a folder takes it off the path, so a link to it from a sibling may still be
      // followed.
      if (frame.identity) on_path.erase(*frame.identity);
      stack.pop_back();
      continue;
    }
    const fs::path path = frame.entries->path();
    std::error_code ec;
    // Advances before the entry is examined, with the path already copied out. The enter() call
    // below may grow the stack and move its frames, after which the frame reference must not be
    // used.
    frame.entries.increment(ec);
    if (ec) return fail(CoreError::io(ec));

    const std::string name = path.filename().native();
    // Skips hidden files and whole hidden folders such as ".obsidian", so Markdown inside them
    // does not count.
    if (!name.empty() && name.front() == '.') continue;
    const auto status = fs::status(path, ec);  // follows links
    if (ec) continue;                          // dangling link or unknown kind
    if (fs::is_regular_file(status)) {
      if (is_markdown_name(name)) return true;
      continue;
    }
    if (fs::is_directory(status)) {
      const auto identity = platform::file_identity(path);
      if (identity && on_path.count(*identity) != 0) continue;  // a link back into the walk
      if (auto entered = enter(path); !entered) return fail(std::move(entered).error());
    }
  }
  return false;
}

// Resolves the path and gathers facts about the folder. A missing path or a non-directory is
// reported as an invalid vault, other file system failures as I/O errors.
Result<VaultInfo> open_existing(const fs::path& path) {
  std::error_code ec;
  // Checked before canonical(), which would also fail on a missing path but with a plain I/O
  // error.
  const auto given = fs::status(path, ec);
  if (ec || !fs::exists(given)) return fail(CoreError::invalid_vault("path does not exist: " + path_text::display(path)));

  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail(CoreError::io(ec));
  const auto status = fs::status(canonical, ec);
  if (ec) return fail(CoreError::io(ec));
  if (!fs::is_directory(status)) {
    return fail(CoreError::invalid_vault("not a directory: " + path_text::display(canonical)));
  }

  const auto perms = status.permissions();
  constexpr auto kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // Looks at the mode bits alone and merely warns: a folder with mode 0555 is logged and still
  // opened.
  if ((perms & kAnyWrite) == fs::perms::none) {
    spdlog::warn("vault: vault path is read-only path={}", path_text::display(canonical));
  }

  VaultInfo info;
  info.has_obsidian = fs::is_directory(canonical / ".obsidian", ec);
  // An error while looking for the settings folder counts as not having one and does not stop the
  // opening.
  if (ec) info.has_obsidian = false;
  auto has_markdown = has_markdown_file(canonical);
  if (!has_markdown) return fail(std::move(has_markdown).error());
  info.no_markdown = !*has_markdown;
  // Moved last, because the checks above still need the path.
  info.root = std::move(canonical);
  return info;
}

}  // namespace vantorel_core::vault
