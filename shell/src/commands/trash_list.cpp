// notes_trash and sidebar_counts: what the trash holds, and the sidebar's two counts.
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/vault_open.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
using vantorel_core::Result;
using vantorel_core::fail;

// The title a trashed note without one shows: its file name, trailing ".md" removed
// (".markdown" stays).
std::string title_from_path(std::string_view path) {
  // For example, "work/plan.md" gives "plan", and "plan.md.md" also gives "plan" because the
  // ending is removed as often as it occurs. The match is exact in letter case, so "plan.MD" stays
  // whole.
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  while (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

// Lists the trash with the latest deletion first. The columns are read below by their position in
// the SELECT, so a change to its list has to be made in both places.
Result<std::vector<NoteSummary>> trashed_notes(db::Connection& conn) {
  auto statement = conn.prepare(
      "SELECT id, path, title, excerpt, created_at, updated_at, word_count, cover_url FROM notes WHERE deleted_at IS "
      "NOT NULL ORDER BY deleted_at DESC");
  if (!statement) return fail(std::move(statement).error());
  std::vector<NoteSummary> notes;
  for (;;) {
    auto row = statement->step();
    if (!row) return fail(std::move(row).error());
    // Running out of rows is the only way to succeed. An error partway drops the notes gathered so
    // far, so a short list is not passed off as the whole trash.
    if (!*row) return notes;
    NoteSummary note;
    note.id = statement->text(0);
    note.path = statement->text(1);
    // A null title and an empty one are treated alike: both end up with the title taken from the
    // path, which is why the path is read first.
    note.title = statement->is_null(2) ? std::string() : statement->text(2);
    if (note.title.empty()) note.title = title_from_path(note.path);
    note.excerpt = statement->is_null(3) ? std::string() : statement->text(3);
    // Columns without a value become 0 or empty text, so an incomplete row is still listed and can
    // be restored or purged.
    note.created_at = statement->is_null(4) ? 0.0 : static_cast<double>(statement->int64(4));
    note.updated_at = statement->is_null(5) ? 0.0 : static_cast<double>(statement->int64(5));
    note.word_count = statement->is_null(6) ? 0 : static_cast<std::int32_t>(statement->int64(6));
    note.cover_url = statement->opt_text(7);
    notes.push_back(std::move(note));
  }
}

// Reads the first column of the first row, and a query without rows counts as 0. The text is run
// without bound values, so it has to be complete.
Result<std::int64_t> count(db::Connection& conn, std::string_view sql) {
  auto statement = conn.prepare(sql);
  if (!statement) return fail(std::move(statement).error());
  auto row = statement->step();
  if (!row) return fail(std::move(row).error());
  return *row ? statement->int64(0) : 0;
}

}  // namespace

// The query runs on a connection from the pool of the open vault. Failures in it are reported as
// database errors, while a missing session gives the error of session_handles.
IpcResult<std::vector<NoteSummary>> notes_trash(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto notes = db::with_connection(handles->pool, trashed_notes);
  if (!notes) return ipc_fail(IpcError::from_database_error(notes.error()));
  return std::move(*notes);
}

// The two counts do not overlap: with 5 starred notes of which 2 are in the trash, the sidebar
// shows 3 starred and 2 trashed. If either query fails, neither count is returned.
IpcResult<SidebarCounts> sidebar_counts(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto counts = db::with_connection(handles->pool, [](db::Connection& conn) -> Result<SidebarCounts> {
    auto starred = count(conn, "SELECT COUNT(*) FROM notes WHERE starred = 1 AND deleted_at IS NULL");
    if (!starred) return fail(std::move(starred).error());
    auto trashed = count(conn, "SELECT COUNT(*) FROM notes WHERE deleted_at IS NOT NULL");
    if (!trashed) return fail(std::move(trashed).error());
    return SidebarCounts{capped_count(*starred), capped_count(*trashed)};
  });
  if (!counts) return ipc_fail(IpcError::from_database_error(counts.error()));
  return std::move(*counts);
}

}  // namespace vantorel_lib::commands
