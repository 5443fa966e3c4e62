// Note version history: storing snapshots with collapse and pruning, listing and reading them
#include "query_support.hpp"
#include "vantorel_core/digest.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_core/note_files.hpp"

namespace vantorel_core::history {

namespace qs = query_support;

namespace {

// Three outcomes stay apart: an error when the query fails, an empty optional when no row matches,
// and the text otherwise, which may itself be an empty string.
Result<std::optional<std::string>> optional_content(db::Connection& conn, std::string_view sql, std::int64_t version_id,
                                                    std::optional<std::string_view> note_id) {
  std::optional<std::string> content;
  auto done = qs::query_rows(
      conn, sql,
      [&](db::Statement& stmt) {
        stmt.bind(1, version_id);
        // The SQL needs a second placeholder exactly when note_id is given, as in
        // content_for_note; content_by_id passes nullopt and has only one.
        if (note_id) stmt.bind(2, *note_id);
      },
      [&](const db::Statement& stmt) {
        if (!content) content = stmt.text(0);
      });
  if (!done) return fail(std::move(done).error());
  return content;
}

}  // namespace

namespace {

// Ignore lifts only the age limit; a text equal to the newest version is skipped in both modes.
enum class Window { Collapse, Ignore };

// Stores the text unless the newest version holds it already or, with the collapse
// window, is too young; then prunes the note's versions by age and count.
Result<void> store_version(const db::Pool& pool, std::string_view note_id, std::string_view text,
                           std::int64_t now_secs, Window window) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    // Stays true when the note has no versions yet, because the row callback then never runs, so
    // the first text is stored.
    bool keep = true;
    auto newest = qs::query_rows(
        conn, "SELECT id, saved_at, content FROM note_history WHERE note_id = ? ORDER BY saved_at DESC, id DESC LIMIT 1",
        [&](db::Statement& stmt) { stmt.bind_all(note_id); },
        [&](const db::Statement& stmt) {
          // Only the newest version is compared, so the texts A, B, A can give three versions
          // while A, A gives one.
          const bool same_text = stmt.text_view(2) == text;
          // A clock that went back gives a negative age: still inside the window.
          const bool too_recent = window == Window::Collapse && now_secs - stmt.int64(1) < kCollapseWindowSecs;
          keep = !same_text && !too_recent;
        });
    if (!newest) return fail(std::move(newest).error());
    // A skipped text counts as success, and pruning is skipped with it.
    if (!keep) return {};

    // Inserting before pruning lets the new row count towards kMaxVersions, so the limit holds
    // once the last DELETE has run.
    if (auto done = conn.execute("INSERT INTO note_history (note_id, saved_at, content) VALUES (?, ?, ?)", note_id,
                                 now_secs, text);
        !done) {
      return done;
    }
    // The comparison is strict: a version exactly kMaxAgeSecs old survives this step.
    if (auto done = conn.execute("DELETE FROM note_history WHERE note_id = ? AND saved_at < ?", note_id,
                                 now_secs - kMaxAgeSecs);
        !done) {
      return done;
    }
    // Uses the same order as the lookup of the newest version; for rows saved in the same second
    // the higher id counts as newer.
    return conn.execute(
        "DELETE FROM note_history WHERE note_id = ? AND id NOT IN (SELECT id FROM note_history WHERE note_id = ? "
        "ORDER BY saved_at DESC, id DESC LIMIT ?)",
        note_id, note_id, kMaxVersions);
  });
}

}  // namespace

// Age is measured from the last stored version, so skipped texts don't extend the window: after a
// store at 0, a changed text at kCollapseWindowSecs - 1 is dropped and one at kCollapseWindowSecs
// is stored.
Result<void> record_snapshot(const db::Pool& pool, std::string_view note_id, std::string_view text,
                             std::int64_t now_secs) {
  return store_version(pool, note_id, text, now_secs, Window::Collapse);
}

Result<void> record_before_restore(const db::Pool& pool, std::string_view note_id, std::string_view text,
                                   std::int64_t now_secs) {
  return store_version(pool, note_id, text, now_secs, Window::Ignore);
}

// False for a path that was never remembered. The text is hashed as given, so it must already be
// in the normalised form that remember() hashes.
bool WriterRecord::wrote_last(std::string_view note_path, std::string_view text) const {
  // Hashing happens before the lock is taken, so a long text doesn't hold up other users of the
  // map.
  const auto digest = digest::sha256(text);
  std::lock_guard lock(mutex_);
  const auto found = digests_.find(std::string(note_path));
  return found != digests_.end() && found->second == digest;
}

void WriterRecord::remember(std::string_view note_path, std::string_view text) {
  // Compared later with the file's text as read back, which is normalised.
  const bool normal = text.find('\r') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
  // The view may point into a temporary that lives only until the end of this statement, so it
  // must be hashed here and not kept.
  auto digest = digest::sha256(normal ? text : std::string_view(note_files::normalize_body(text)));
  std::lock_guard lock(mutex_);
  // One digest per path: a later write replaces the earlier one, after which the older text no
  // longer matches.
  digests_.insert_or_assign(std::string(note_path), digest);
}

// A text that the writer itself wrote last may collapse into a recent version; any other text,
// including one at an unknown path, is stored however young the newest version is.
Result<void> record_replaced(const db::Pool& pool, std::string_view note_id, std::string_view text,
                             std::int64_t now_secs, const WriterRecord& writer, std::string_view note_path) {
  const Window window = writer.wrote_last(note_path, text) ? Window::Collapse : Window::Ignore;
  return store_version(pool, note_id, text, now_secs, window);
}

// Newest first; a note without versions gives an empty list, not an error. LENGTH counts
// characters for text values, not bytes, so "é" adds 1.
Result<std::vector<VersionInfo>> versions_for_note(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<VersionInfo>> {
    std::vector<VersionInfo> versions;
    auto done = qs::query_rows(
        conn,
        "SELECT id, saved_at, LENGTH(content) FROM note_history WHERE note_id = ? ORDER BY saved_at DESC, id DESC",
        [&](db::Statement& stmt) { stmt.bind_all(note_id); },
        [&](const db::Statement& stmt) { versions.push_back(VersionInfo{stmt.int64(0), stmt.int64(1), stmt.int64(2)}); });
    if (!done) return fail(std::move(done).error());
    return versions;
  });
}

Result<std::optional<std::string>> content_by_id(const db::Pool& pool, std::int64_t version_id) {
  return db::with_connection(pool, [&](db::Connection& conn) {
    return optional_content(conn, "SELECT content FROM note_history WHERE id = ?", version_id, std::nullopt);
  });
}

// An id that belongs to another note gives the same empty result as an id that doesn't exist.
Result<std::optional<std::string>> content_for_note(const db::Pool& pool, std::int64_t version_id,
                                                    std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) {
    return optional_content(conn, "SELECT content FROM note_history WHERE id = ? AND note_id = ?", version_id, note_id);
  });
}

}  // namespace vantorel_core::history
