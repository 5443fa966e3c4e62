// The index rows a note gives up when its file goes to the trash.
#include "reindex_support.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/note_trash.hpp"

namespace vantorel_core::note_trash {

Result<void> retire_note(const db::Pool& pool, std::string_view note_id, std::int64_t now_ms) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<void> {
    auto tx = db::Transaction::begin(conn);
    if (!tx) return fail(std::move(tx).error());
    if (auto done = indexer::reindex_detail::retire_note(conn, std::string(note_id), now_ms); !done) return done;
    if (auto done = fts::remove(conn, note_id); !done) return done;
    return tx->commit();
  });
}

}  // namespace vantorel_core::note_trash
