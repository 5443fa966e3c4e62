#include <spdlog/spdlog.h>

#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core::indexer {

void sync_fts(db::Connection& conn, std::string_view note_id) {
  if (auto done = fts::sync_note(conn, note_id); !done) {
    spdlog::warn("fts sync failed error={} note_id={}", done.error().message(), note_id);
  }
}

void sync_fts(const db::Pool& pool, std::string_view note_id) {
  auto lease = pool.acquire();
  if (!lease) {
    spdlog::warn("fts sync failed error={} note_id={}", lease.error().message(), note_id);
    return;
  }
  sync_fts(**lease, note_id);
}

void delete_fts(db::Connection& conn, std::string_view note_id) {
  if (auto done = fts::remove(conn, note_id); !done) {
    spdlog::warn("fts delete failed error={} note_id={}", done.error().message(), note_id);
  }
}

void delete_fts(const db::Pool& pool, std::string_view note_id) {
  auto lease = pool.acquire();
  if (!lease) {
    spdlog::warn("fts delete failed error={} note_id={}", lease.error().message(), note_id);
    return;
  }
  delete_fts(**lease, note_id);
}

}  // namespace vantorel_core::indexer
