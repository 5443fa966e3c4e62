#pragma once

#include <functional>

#include "vantorel_core/indexer.hpp"

namespace vantorel_core::indexer::detail {

// How the full scan groups many notes into one database transaction.
struct BatchHooks {
  // Called before a note's first write: opens the batch transaction, so that files
  // that need no write never take the database's write lock.
  std::function<Result<void>()> before_write;
  // Takes the note's full-text sync, which the batch runs after its notes' own writes
  // and before it commits. (FTS5 writes its pending terms out at every savepoint, so
  // syncing inside each note's savepoint would cost one index segment per note.)
  std::function<void(const std::string& note_id)> sync_fts_later;
};

Result<EntryOutcome> reindex_entry(db::Connection& conn, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed, const BatchHooks* batch);

}  // namespace vantorel_core::indexer::detail
