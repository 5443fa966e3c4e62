// The write path of the MCP tools: path checks, note rows, normalised bodies and kept history
#include "tools/write_path.hpp"

#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "vantorel_core/history.hpp"
#include "vantorel_core/notes_lookup.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
namespace unicode = vantorel_storage::unicode;

// Trimmed, with every leading '/' removed: the text safe_join joins to the root.
std::string_view trimmed_relative(std::string_view path_arg) {
  // Trimming runs once, before the slashes go: " //a/b.md" becomes "a/b.md", while "/ a.md" keeps
  // the blank behind its slash. The result is a view into the argument, so it must not outlive
  // that text.
  std::string_view text = unicode::trim(path_arg);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

McpError refusal_error(const vantorel_core::note_location::Failure& failure, std::string_view path_arg) {
  return McpError::invalid_params(vantorel_core::note_location::refusal_text(failure, path_arg));
}

}  // namespace

// Absence and failure stay apart: an error means the query failed, an empty optional inside a
// success means that no live note has this path. Callers have to test both, in that order, as
// note_id_for_path does.
McpResult<std::optional<std::string>> live_note_id(const db::Pool& pool, const std::string& rel) {
  auto found = vantorel_core::notes::live_id_at_path(pool, rel);
  if (!found) return mcp_fail(McpError::internal_error("db: " + db_error_text(found.error())));
  return std::move(*found);
}

// Works on the text alone and never touches the disk, so it also serves paths that do not exist.
// "/a//./b.md " becomes "a/b.md" and "/" becomes an empty string. A ".." passes through as an
// ordinary component here; refusing it is left to locate_in_vault.
std::string lookup_form(std::string_view path_arg) {
  std::string joined;
  for (const std::string_view component : vantorel_core::note_location::split_path(trimmed_relative(path_arg))) {
    if (component.empty() || component == ".") continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(component);
  }
  return vantorel_storage::path::to_nfc(joined);
}

bool has_md_extension(std::string_view path_arg) { return unicode::trim(path_arg).ends_with(".md"); }

McpError not_md_error() { return McpError::invalid_params("note path must end with .md"); }

std::optional<McpError> control_character_error(std::string_view path_arg) {
  using vantorel_core::note_location::Refusal;
  // NUL is looked for first so that it gets its own refusal kind instead of the general one. Both
  // checks see the argument untrimmed, so a trailing newline is refused rather than trimmed away.
  if (path_arg.find('\0') != std::string_view::npos) return refusal_error({Refusal::Nul, {}}, path_arg);
  if (vantorel_core::note_location::has_control_character(path_arg)) {
    return refusal_error({Refusal::Control, {}}, path_arg);
  }
  return std::nullopt;
}

McpResult<VaultLocation> locate_in_vault(const fs::path& vault_root, std::string_view path_arg) {
  const std::string_view text = trimmed_relative(path_arg);
  // "", blanks alone and "/" all end here, because the check follows the trimming and the removal
  // of slashes.
  if (text.empty()) return mcp_fail(McpError::invalid_params("path must not be empty"));
  auto location = vantorel_core::note_location::locate(vault_root, text);
  // The refusal quotes the argument as sent, although the trimmed text is what was looked up.
  if (!location) return mcp_fail(refusal_error(location.error(), path_arg));
  return std::move(*location);
}

McpResult<fs::path> safe_join(const fs::path& vault_root, std::string_view path_arg) {
  auto location = locate_in_vault(vault_root, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  return std::move(location->joined);
}

std::string db_error_text(const vantorel_core::CoreError& error) {
  // An error without a cause falls back to its own message, so the cause must be tested before it
  // is read.
  return error.cause() ? error.cause()->message : error.message();
}

McpResult<std::string> note_id_for_path(const db::Pool& pool, std::string_view path_arg) {
  if (auto refused = control_character_error(path_arg)) return mcp_fail(std::move(*refused));
  // The id comes from the path text and the database only; the file itself is not looked for, and
  // a symbolic link is not followed.
  auto found = live_note_id(pool, lookup_form(path_arg));
  if (!found) return mcp_fail(std::move(found).error());
  if (!*found) return mcp_fail(note_not_found_error(path_arg));
  return std::move(**found);
}

McpResult<std::optional<std::string>> row_id_of(const db::Pool& pool, const VaultLocation& location) {
  // Answered without a query, as a success with no id. Looking up real_rel for a file that does
  // not own the row would return the id of another file's note, and keep_version would then store
  // this text in that note's history.
  if (!location.owns_row || location.real_rel.empty()) return std::optional<std::string>();
  return live_note_id(pool, location.real_rel);
}

McpResult<vantorel_core::NoteWriteGuard> guard_notes(const VaultMcpState& state, std::span<const std::string> paths) {
  auto guard = vantorel_core::NoteWriteGuard::acquire(state.pool.workspace_dir(), paths);
  if (!guard) return mcp_fail(McpError::internal_error("note lock: " + guard.error().message()));
  return std::move(*guard);
}

McpResult<vantorel_core::NoteWriteGuard> guard_note(const VaultMcpState& state, const VaultLocation& location) {
  // A list of one, viewed in place: the span points at the location's own string.
  return guard_notes(state, std::span<const std::string>(&location.real_rel, 1));
}

McpResult<VaultLocation> locate_note(const VaultMcpState& state, std::string_view path_arg) {
  if (!has_md_extension(path_arg)) return mcp_fail(not_md_error());
  return locate_in_vault(state.vault_root, path_arg);
}

McpResult<std::optional<std::string>> read_body_at(const VaultLocation& location, std::string_view path_arg) {
  // The overload with an error code does not throw; a missing file is reported through ec. The
  // empty optional lets callers tell a note that does not exist yet from one whose reading failed.
  std::error_code ec;
  (void)fs::status(location.real, ec);
  if (ec) return std::optional<std::string>();
  auto bytes = files::read_bytes(location.real);
  if (!bytes) {
    const std::string reason = files::os_error_text(bytes.error());
    return mcp_fail(McpError::internal_error(fmt::format("read {}: {}", path_arg, reason)));
  }
  // Checked before the body is normalised, so a file in another encoding ends in an error and its
  // bytes are never handed to a tool as text.
  if (!unicode::is_valid_utf8(*bytes)) {
    return mcp_fail(McpError::internal_error(fmt::format("read {}: the file is not valid UTF-8", path_arg)));
  }
  // From here on the body can differ from the bytes on disk: a file holding "a\r\nb" is returned
  // as "a\nb", and writing that body back changes its line ends.
  files::normalize_body_in_place(*bytes);
  return std::optional<std::string>(std::move(*bytes));
}

// Takes no guard itself, so another writer may change the file right after the read. A change that
// depends on the old body goes through open_for_change, which keeps the guard together with the
// body.
McpResult<std::optional<std::string>> read_existing_body(const VaultMcpState& state, std::string_view path_arg) {
  auto location = locate_note(state, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  return read_body_at(*location, path_arg);
}

McpResult<NoteForChange> open_for_change(const VaultMcpState& state, std::string_view path_arg) {
  auto location = locate_note(state, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  // The guard is named by the real path, so the note has to be located first. The body is read
  // only after the guard is held; read earlier, it could be replaced by another guarded writer,
  // whose text the later write would then overwrite.
  auto guard = guard_note(state, *location);
  if (!guard) return mcp_fail(std::move(guard).error());
  auto body = read_body_at(*location, path_arg);
  if (!body) return mcp_fail(std::move(body).error());
  // The guard moves into the result and is released with it. On the error returns above it is a
  // local value and is released at once.
  return NoteForChange{std::move(*location), std::move(*guard), std::move(*body)};
}

McpError note_not_found_error(std::string_view path_arg) {
  return McpError::invalid_params(
      fmt::format("not found: {} — use search_notes or list_notes to locate the note (paths are relative to the "
                  "Vantorel root and end with .md)",
                  path_arg));
}

std::string answered_path(std::string_view path_arg, const VaultLocation& location) {
  // The comparison uses the lookup form, so "/a//b.md" for the file "a/b.md" is answered exactly
  // as sent. If "x.md" is a link to "notes/a.md", the answer is "notes/a.md".
  if (location.real_rel.empty() || location.real_rel == lookup_form(path_arg)) return std::string(path_arg);
  return location.real_rel;
}

void keep_version(const VaultMcpState& state, std::string_view path_arg, const VaultLocation& location,
                  std::string_view previous) {
  // A file without a live note row has no history to keep.
  auto id = row_id_of(state.pool, location);
  if (!id || !*id) return;
  auto kept =
      vantorel_core::history::record_replaced(state.pool, **id, previous, now_secs(), state.own_texts, location.real_rel);
  // A failed snapshot is only logged. Nothing is returned to the caller, so
  // write_body_with_history goes on to write the new body.
  if (!kept) warn_server(fmt::format("mcp history snapshot failed for {}: {}", path_arg, kept.error().message()));
}

McpResult<std::string> write_body(const VaultMcpState& state, std::string_view path_arg,
                                  const VaultLocation& location, std::string_view body) {
  // When the replacement fails, the function leaves before the text is remembered or the index is
  // touched.
  if (auto error = files::replace_file(location.real, body)) {
    return mcp_fail(McpError::internal_error(fmt::format("write {}: {}", path_arg, files::os_error_text(error))));
  }
  // Remembered under the real path, and before the re-index, also for a file that owns no row.
  state.own_texts.remember(location.real_rel, body);
  // The row of the file really written; a second spelling of a name beside the one the
  // index knows has none.
  if (location.owns_row && !location.real_rel.empty()) {
    VaultChanges batch;
    batch.updated.push_back(location.real_rel);
    // The new body is already on disk at this point; an error from the re-index or the embedding
    // does not undo the write.
    if (auto synced = sync_after_write(state, batch); !synced) return mcp_fail(std::move(synced).error());
  }
  return answered_path(path_arg, location);
}

McpResult<std::string> write_body_with_history(const VaultMcpState& state, std::string_view path_arg,
                                               const VaultLocation& location, std::string_view body,
                                               std::optional<std::string_view> previous) {
  // No previous value means there was no file to replace. An empty previous body is still a value
  // and is passed on to keep_version.
  if (previous) keep_version(state, path_arg, location, *previous);
  return write_body(state, path_arg, location, body);
}

std::int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void warn_server(const std::string& message) {
  // Rare: a logger of this target over the process's current sinks, which filter by it.
  const auto& sinks = spdlog::default_logger_raw()->sinks();
  // Built for this one call and never registered with spdlog. The sinks are shared pointers, so
  // they outlive the logger.
  spdlog::logger logger("vantorel_mcp::server", sinks.begin(), sinks.end());
  // A new spdlog logger starts at info; trace removes that threshold, leaving the decision to the
  // sinks.
  logger.set_level(spdlog::level::trace);
  logger.warn(message);
}

}  // namespace vantorel_mcp::server
