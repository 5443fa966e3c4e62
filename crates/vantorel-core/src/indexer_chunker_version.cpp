// Discards chunk rows and their embeddings when the stored chunker version is not the
// program's, so that the next scan cuts every note anew
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/chunking.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer_chunks.hpp"

namespace vantorel_core::indexer {

Result<bool> ensure_chunker_version(const db::Pool& pool) {
  // Under the writers' lock and in one transaction: no indexer can interleave chunk
  // rows with the reset, and a failure leaves the old state and the old version.
  auto lock = IndexLock::acquire_in(pool.workspace_dir());
  if (!lock) return fail(std::move(lock).error());
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<bool> {
    auto tx = db::Transaction::begin(conn);
    if (!tx) return fail(std::move(tx).error());
    auto stored = db::app_meta::get(conn, db::app_meta::kChunkerVersion);
    if (!stored) return fail(std::move(stored).error());
    if (*stored && **stored == chunking::kChunkerVersion) return false;

    const auto now = db::now_ms();
    if (auto done = conn.execute("UPDATE chunks SET deleted_at = ? WHERE deleted_at IS NULL", now); !done) {
      return fail(std::move(done).error());
    }
    if (auto done = conn.execute("DELETE FROM chunk_embeddings"); !done) return fail(std::move(done).error());
    if (auto done = db::app_meta::set(conn, db::app_meta::kChunkerVersion, chunking::kChunkerVersion, now); !done) {
      return fail(std::move(done).error());
    }
    if (auto done = tx->commit(); !done) return fail(std::move(done).error());
    return true;
  });
}

}  // namespace vantorel_core::indexer
