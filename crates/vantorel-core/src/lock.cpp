// Locked notes and folders: the flags, their listing and the checks that hide locked notes
#include "query_support.hpp"
#include "escape_like.hpp"
#include "like_prefix_ranges.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_core::lock {

namespace qs = query_support;
using qs::text_column;

namespace {

// The proper ancestor folders of a "/"-separated path: 'a/b/c.md' gives 'a', 'a/b';
// a leading "/" adds nothing.
std::vector<std::string> ancestor_folders(std::string_view rel_path) {
  std::vector<std::string> ancestors;
  std::string accumulated;
  std::size_t start = 0;
  for (;;) {
    const auto slash = rel_path.find('/', start);
    if (slash == std::string_view::npos) break;  // the last piece is the path itself
    const auto piece = rel_path.substr(start, slash - start);
    if (!accumulated.empty()) accumulated.push_back('/');
    // For "/a/b.md" the first piece is empty and so is the accumulated text, so nothing is pushed;
    // the second piece then gives "a" with no slash before it.
    accumulated.append(piece);
    if (!accumulated.empty()) ancestors.push_back(accumulated);
    start = slash + 1;
  }
  return ancestors;
}

// Asks whether one of the path's ancestors is itself a row of folder_locks, instead of testing
// every locked folder as a prefix. The comparison is plain equality, so the case of the letters
// counts.
Result<bool> under_locked_folder(db::Connection& conn, std::string_view rel_path) {
  const auto ancestors = ancestor_folders(rel_path);
  bool found = false;
  auto done = qs::for_each_id_batch(ancestors, [&](std::span<const std::string> batch) -> Result<void> {
    // Once a batch has hit, the later ones return without running a query.
    if (found) return {};
    const std::string sql = "SELECT 1 FROM folder_locks WHERE path IN (" + qs::placeholders(batch.size()) + ") LIMIT 1";
    return qs::query_rows(
        conn, sql, [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); }, [&](const db::Statement&) { found = true; });
  });
  if (!done) return fail(std::move(done).error());
  return found;
}

Result<std::vector<std::string>> sorted_locked_folders(db::Connection& conn) {
  return text_column(conn, "SELECT path FROM folder_locks ORDER BY path");
}

}  // namespace

// Joins the two ways a live note can be locked: its own flag, and a locked folder at any depth
// above it. The set keeps a note that is locked both ways, or lies below two nested locked
// folders, from appearing twice.
Result<std::unordered_set<std::string>> locked_note_ids(db::Connection& conn) {
  // Both reads go through the lock flag's and the path's own indexes (the unary "+"
  // keeps the planner off the live-note index, which every live note matches): asked
  // before every assistant search, they must not walk the vault.
  auto flagged = text_column(conn, "SELECT id FROM notes WHERE locked = 1 AND +deleted_at IS NULL");
  if (!flagged) return fail(std::move(flagged).error());
  std::unordered_set<std::string> ids(flagged->begin(), flagged->end());

  auto folders = text_column(conn, "SELECT path FROM folder_locks");
  if (!folders) return fail(std::move(folders).error());
  for (const auto& folder : *folders) {
    std::vector<std::string> texts;
    // The closing slash keeps a lock on "work" from reaching "workshop/a.md".
    const std::string prefix = folder + "/";
    std::string sql = "SELECT n.id FROM " + prefix_ranges_join("r", "notes n", "n.path", prefix, texts) +
                      " WHERE n.path LIKE ? ESCAPE '\\' AND +n.deleted_at IS NULL";
    // Must come after the join has added its bounds, because the LIKE placeholder stands last in
    // the statement and the texts are bound in order. The ranges take the raw prefix, while the
    // pattern takes the escaped one so that "%" or "_" in a folder name is not a wildcard.
    texts.push_back(escape_like(prefix) + "%");
    auto done = qs::query_rows(
        conn, sql,
        [&](db::Statement& stmt) {
          // SQLite numbers its parameters from 1, hence the increment before each bind.
          int index = 0;
          for (const auto& text : texts) stmt.bind(++index, text);
        },
        [&](const db::Statement& stmt) { ids.insert(stmt.text(0)); });
    if (!done) return fail(std::move(done).error());
  }
  return ids;
}

Result<std::unordered_set<std::string>> locked_note_ids(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return locked_note_ids(conn); });
}

// Looks at folders only: a false result says nothing about the flag of a note at that path. A path
// without "/" has no ancestor folder, so it is answered without taking a connection.
Result<bool> is_path_under_locked_folder(const db::Pool& pool, std::string_view rel_path) {
  if (rel_path.find('/') == std::string_view::npos) return false;
  return db::with_connection(pool, [&](db::Connection& conn) { return under_locked_folder(conn, rel_path); });
}

// Reads the note's own flag first and walks its ancestor folders only when that flag is clear. An
// unknown or deleted id gives false, not an error.
Result<bool> is_note_locked(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<bool> {
    std::optional<std::pair<std::string, std::int64_t>> note;
    auto done = qs::query_rows(
        conn, "SELECT path, locked FROM notes WHERE id = ? AND deleted_at IS NULL",
        [&](db::Statement& stmt) { stmt.bind_all(note_id); },
        [&](const db::Statement& stmt) {
          if (!note) note.emplace(stmt.text(0), stmt.opt_int64(1).value_or(0));
        });
    if (!done) return fail(std::move(done).error());
    if (!note) return false;
    if (note->second != 0) return true;
    return under_locked_folder(conn, note->first);
  });
}

// The notes listed are those flagged themselves; a note hidden only by its folder is not among
// them, and its folder appears in the other list.
Result<LockListing> lock_listing(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<LockListing> {
    auto notes = text_column(conn, "SELECT id FROM notes WHERE locked = 1 AND deleted_at IS NULL");
    if (!notes) return fail(std::move(notes).error());
    auto folders = sorted_locked_folders(conn);
    if (!folders) return fail(std::move(folders).error());
    return LockListing{std::move(*notes), std::move(*folders)};
  });
}

Result<std::vector<std::string>> locked_folders(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return sorted_locked_folders(conn); });
}

// Counts notes that carry their own flag at any depth below the folder. Notes locked only through
// a folder do not count.
Result<std::int64_t> count_locked_notes_below(const db::Pool& pool, std::string_view folder) {
  const std::string pattern = escape_like(folder) + "/%";
  // Left unescaped, unlike the pattern, because starts_with compares literal bytes: for the folder
  // "work", "Work/a.md" passes the LIKE but is not counted.
  const std::string prefix = std::string(folder) + "/";
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    std::int64_t count = 0;
    auto done = qs::query_rows(
        conn, "SELECT path FROM notes WHERE locked = 1 AND deleted_at IS NULL AND path LIKE ? ESCAPE '\\'",
        [&](db::Statement& stmt) { stmt.bind_all(pattern); },
        [&](const db::Statement& stmt) {
          // LIKE ignores ASCII case: the prefix is compared again byte for byte.
          if (stmt.text_view(0).starts_with(prefix)) ++count;
        });
    if (!done) return fail(std::move(done).error());
    return count;
  });
}

// An id without a live note matches no row, so the call then changes nothing.
Result<void> set_note_locked(const db::Pool& pool, std::string_view note_id, bool locked) {
  return db::with_connection(pool, [&](db::Connection& conn) {
    return conn.execute("UPDATE notes SET locked = ? WHERE id = ? AND deleted_at IS NULL", locked ? 1 : 0, note_id);
  });
}

// Adds or removes a single row and leaves the flags of the notes below untouched, so unlocking a
// folder keeps notes that were locked on their own locked. The path must have no trailing slash:
// the checks compare it with ancestors such as "a/b" and append the "/" themselves.
Result<void> set_folder_locked(const db::Pool& pool, std::string_view folder_path, bool locked) {
  return db::with_connection(pool, [&](db::Connection& conn) {
    if (locked) {
      // Locking a folder again keeps the existing row and its first locked_at.
      return conn.execute("INSERT OR IGNORE INTO folder_locks (path, locked_at) VALUES (?, ?)", folder_path,
                          db::now_ms());
    }
    return conn.execute("DELETE FROM folder_locks WHERE path = ?", folder_path);
  });
}

}  // namespace vantorel_core::lock
