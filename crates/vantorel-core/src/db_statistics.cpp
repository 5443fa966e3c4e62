// Planner statistics: a bounded PRAGMA optimize over the tables the note reads use.
#include <array>
#include <string_view>

#include "vantorel_core/db.hpp"

namespace vantorel_core::db {

namespace {

// Index rows ANALYZE samples per index: enough to tell a tag or a path from the
// live-note flag, and a few milliseconds on 100,000 notes.
constexpr std::string_view kAnalysisLimit = "PRAGMA analysis_limit = 2000";

// PRAGMA optimize analyses only the tables whose indexes the planner has weighed on the
// connection, so these reads are prepared (not run) first: the scopes, lists and link
// look-ups whose plans depend on the statistics.
constexpr std::array<std::string_view, 6> kWeighedReads = {
    "SELECT n.id FROM notes n WHERE n.deleted_at IS NULL AND n.path >= ?1 AND n.path < ?2",
    "SELECT n.id FROM notes n WHERE n.deleted_at IS NULL AND n.id IN (SELECT note_id FROM tags WHERE tag = ?1)",
    "SELECT t.tag, COUNT(*) FROM tags t JOIN notes n ON n.id = t.note_id WHERE n.deleted_at IS NULL GROUP BY t.tag",
    "SELECT source_id FROM links WHERE target_id = ?1 AND source_id = ?2",
    "SELECT note_id FROM chunks WHERE note_id = ?1 AND content_hash = ?2 AND deleted_at IS NULL",
    "SELECT status FROM chunk_embeddings WHERE content_hash = ?1 AND status = 'pending'",
};

}  // namespace

Result<void> refresh_statistics(Connection& conn) {
  for (const auto sql : kWeighedReads) {
    // A table missing from an older database only leaves its statistics out.
    (void)conn.prepare(sql);
  }
  if (auto done = conn.execute_script(kAnalysisLimit); !done) return done;
  auto optimized = conn.execute_script("PRAGMA optimize");
  // The limit only bounds ANALYZE; the connection goes back to its default.
  auto reset = conn.execute_script("PRAGMA analysis_limit = 0");
  if (!optimized) return optimized;
  return reset;
}

Result<void> refresh_statistics(const Pool& pool) {
  return with_connection(pool, [](Connection& conn) { return refresh_statistics(conn); });
}

Result<bool> refresh_statistics_if_missing(const Pool& pool) {
  return with_connection(pool, [](Connection& conn) -> Result<bool> {
    auto stmt = conn.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'");
    if (!stmt) return fail(std::move(stmt).error());
    auto present = stmt->step();
    if (!present) return fail(std::move(present).error());
    if (*present) {
      auto rows = conn.prepare("SELECT 1 FROM sqlite_stat1 WHERE tbl = 'notes' LIMIT 1");
      if (!rows) return fail(std::move(rows).error());
      auto any = rows->step();
      if (!any) return fail(std::move(any).error());
      if (*any) return false;
    }
    if (auto done = refresh_statistics(conn); !done) return fail(std::move(done).error());
    return true;
  });
}

}  // namespace vantorel_core::db
