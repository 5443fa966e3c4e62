// Removing the satellite rows (links, tags, chunks, full text) of purged notes
#include "vantorel_core/fts.hpp"
#include "vantorel_core/notes.hpp"

namespace vantorel_core::notes {

Result<void> purge_satellite(const db::Pool& pool, std::string_view note_id) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    // Links written in other notes stay: they only lose their target, as when the
    // target never existed, so a later note of that name can resolve them again.
    for (std::string_view sql : {
             "DELETE FROM links WHERE source_id = ?",
             "UPDATE links SET target_id = NULL WHERE target_id = ?",
             "DELETE FROM tags WHERE note_id = ?",
             // Chunks must go before the note row (foreign key); their embedding rows
             // stay for the orphan clean-up.
             "DELETE FROM chunks WHERE note_id = ?",
             "DELETE FROM note_history WHERE note_id = ?",
         }) {
      if (auto done = conn.execute(sql, note_id); !done) return done;
    }
    if (auto done = fts::remove(conn, note_id); !done) return done;
    return conn.execute("DELETE FROM notes_fts_map WHERE note_id = ?", note_id);
  });
}

Result<void> purge_satellite_trashed(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    for (std::string_view sql : {
             "DELETE FROM links WHERE source_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
             "UPDATE links SET target_id = NULL WHERE target_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
             "DELETE FROM tags WHERE note_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
             "DELETE FROM chunks WHERE note_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
             "DELETE FROM note_history WHERE note_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
             "DELETE FROM notes_fts WHERE rowid IN (SELECT rowid FROM notes_fts_map WHERE note_id IN "
             "(SELECT id FROM notes WHERE deleted_at IS NOT NULL))",
             "DELETE FROM notes_fts_map WHERE note_id IN (SELECT id FROM notes WHERE deleted_at IS NOT NULL)",
         }) {
      if (auto done = conn.execute(sql); !done) return done;
    }
    return {};
  });
}

}  // namespace vantorel_core::notes
