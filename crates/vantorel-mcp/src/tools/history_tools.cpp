// The history tools: listing a note's versions, reading, diffing and restoring one
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "tools/history_tools_diff.hpp"
#include "tools/write_path.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace fs = std::filesystem;
namespace history = vantorel_core::history;

constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 500;

// Both steps every history tool begins with: the lock check, then the live note.
McpResult<std::string> unlocked_note_id(const VaultMcpState& state, std::string_view path_arg) {
  if (auto unlocked = ensure_path_unlocked(state, path_arg); !unlocked) return mcp_fail(std::move(unlocked).error());
  return note_id_for_path(state.pool, path_arg);
}

McpResult<std::string> version_text(const VaultMcpState& state, std::int64_t version_id, const std::string& note_id) {
  auto text = history::content_for_note(state.pool, version_id, note_id);
  if (!text) return mcp_fail(McpError::internal_error("history: " + text.error().message()));
  if (!*text) return mcp_fail(McpError::invalid_params(fmt::format("version {} not found for this note", version_id)));
  return std::move(**text);
}

// RFC 3339 in UTC with the offset written "+00:00"; empty outside the calendar range.
std::string saved_at_text(std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (seconds > kLimit || seconds < -kLimit) return {};
  std::string text = ms_to_iso(seconds * 1000);
  if (text.empty() || text.back() != 'Z') return {};
  text.pop_back();
  return text + "+00:00";
}

// The note's current file for a diff or a restore: an ".md" path inside the vault,
// found on disk as the note's row knows it. A file whose name is a second spelling of
// the note's path beside the note's own file is not this note's.
McpResult<VaultLocation> current_file(const VaultMcpState& state, std::string_view path_arg) {
  auto location = locate_note(state, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  if (!location->owns_row) return mcp_fail(note_not_found_error(path_arg));
  return location;
}

McpError read_error(std::string_view path_arg, std::string_view reason) {
  return McpError::internal_error(fmt::format("read {}: {}", path_arg, reason));
}

// The file as normalised text; none when it does not exist. A file that exists but
// cannot be read as UTF-8 is an error.
McpResult<std::optional<std::string>> read_current(const fs::path& file, std::string_view path_arg) {
  auto bytes = files::read_bytes(file);
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>();
    return mcp_fail(read_error(path_arg, files::os_error_text(bytes.error())));
  }
  if (!vantorel_storage::unicode::is_valid_utf8(*bytes)) {
    return mcp_fail(read_error(path_arg, "the file is not valid UTF-8"));
  }
  return std::optional<std::string>(normalize_body(*bytes));
}

CallToolResult plain_text(std::string text) { return CallToolResult{{std::move(text)}}; }

}  // namespace

McpResult<CallToolResult> VaultMcp::note_history(HistoryArgs args) const {
  auto id = unlocked_note_id(state(), args.path);
  if (!id) return mcp_fail(std::move(id).error());
  auto versions = history::versions_for_note(state().pool, *id);
  if (!versions) return mcp_fail(McpError::internal_error("history: " + versions.error().message()));

  std::uint32_t limit = kDefaultLimit;
  if (args.limit) limit = std::clamp<std::uint32_t>(*args.limit, 1, kMaxLimit);
  Json entries = Json::array();
  for (std::size_t i = 0; i < versions->size() && i < limit; ++i) {
    const auto& version = (*versions)[i];
    Json entry = Json::object();
    entry["id"] = version.id;
    entry["saved_at"] = saved_at_text(version.saved_at);
    entry["chars"] = version.length;
    entries.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["path"] = args.path;
  out["total"] = versions->size();
  out["versions"] = std::move(entries);
  return ok_json(out);
}

McpResult<CallToolResult> VaultMcp::note_version(VersionArg args) const {
  auto id = unlocked_note_id(state(), args.path);
  if (!id) return mcp_fail(std::move(id).error());
  auto text = version_text(state(), args.version_id, *id);
  if (!text) return mcp_fail(std::move(text).error());
  return plain_text(std::move(*text));
}

McpResult<CallToolResult> VaultMcp::note_diff(DiffArg args) const {
  auto id = unlocked_note_id(state(), args.path);
  if (!id) return mcp_fail(std::move(id).error());
  auto old_text = version_text(state(), args.from, *id);
  if (!old_text) return mcp_fail(std::move(old_text).error());

  std::string new_text;
  std::string label_b;
  if (args.to) {
    auto text = version_text(state(), *args.to, *id);
    if (!text) return mcp_fail(std::move(text).error());
    new_text = std::move(*text);
    label_b = fmt::format("version {}", *args.to);
  } else {
    auto file = current_file(state(), args.path);
    if (!file) return mcp_fail(std::move(file).error());
    auto current = read_current(file->real, args.path);
    if (!current) return mcp_fail(std::move(current).error());
    if (!*current) {
      const auto missing = std::make_error_code(std::errc::no_such_file_or_directory);
      return mcp_fail(read_error(args.path, files::os_error_text(missing)));
    }
    new_text = std::move(**current);
    label_b = "current";
  }

  std::string diff = unified_diff(*old_text, new_text, fmt::format("version {}", args.from), label_b);
  if (vantorel_storage::unicode::trim(diff).empty()) diff = "(no changes)";
  return plain_text(std::move(diff));
}

McpResult<CallToolResult> VaultMcp::restore_note(VersionArg args) const {
  const VaultMcpState& vault = state();
  auto id = unlocked_note_id(vault, args.path);
  if (!id) return mcp_fail(std::move(id).error());
  auto text = version_text(vault, args.version_id, *id);
  if (!text) return mcp_fail(std::move(text).error());
  auto file = current_file(vault, args.path);
  if (!file) return mcp_fail(std::move(file).error());
  auto guard = guard_note(vault, *file);
  if (!guard) return mcp_fail(std::move(guard).error());

  // The text about to be replaced is kept first, however recent the last version is:
  // the restore would otherwise lose it for good. A file that exists but cannot be read
  // as text is refused: overwriting it could destroy what the history cannot restore.
  auto previous = read_current(file->real, args.path);
  if (!previous) return mcp_fail(std::move(previous).error());
  if (*previous) (void)history::record_before_restore(vault.pool, *id, **previous, now_secs());

  auto written = write_body(vault, args.path, *file, *text);
  if (!written) return mcp_fail(std::move(written).error());

  Json out = Json::object();
  out["ok"] = true;
  out["path"] = args.path;
  out["restored_from"] = args.version_id;
  return ok_json(out);
}

}  // namespace vantorel_mcp::server
