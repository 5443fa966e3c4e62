#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/chunking.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/parser.hpp"

namespace vantorel_core::indexer::detail {

// How a batch (the full scan, re-indexing of changed paths) groups many notes into one
// database transaction.
struct BatchHooks {
  // Called before a note's first write: the full scan opens its batch transaction
  // there, so that files that need no write never take the database's write lock.
  std::function<Result<void>()> before_write;
  // Takes the note's full-text sync, which the batch runs after its notes' own writes
  // and before it commits. (FTS5 writes its pending terms out at every savepoint, so
  // syncing inside each note's savepoint would cost one index segment per note.)
  // `body`, when given, is the note's preprocessed full-text body (see fts::sync_note).
  std::function<void(const std::string& note_id, std::optional<std::string> body)> sync_fts_later;
  // Whether the note opens a savepoint of its own; when empty, it does. A batch says
  // no while its transaction itself stands in for the notes' savepoints:
  // a savepoint copies every page it changes into a statement journal, which for a
  // large batch is a temporary file written page by page. The batch then undoes a
  // failed note by rolling back and writing the batch again with savepoints.
  std::function<bool()> note_savepoint = {};
  // Takes the chunk rows of a note just inserted, which the batch then writes before it
  // commits (see DeferredChunkRows); false when the note is to write them itself.
  std::function<bool(std::string_view note_id, std::string_view title, std::span<const chunking::Chunk> chunks)>
      defer_new_chunks = {};
  // Called before a note replaces the chunk rows of an existing note: the rows held
  // back so far are written first, since the replacement asks which texts are in use.
  std::function<Result<void>()> before_chunk_rewrite = {};
};

// A full-text write that a batch runs after the notes' own writes.
struct FtsOp {
  std::string note_id;
  bool sync = true;  // sync_fts; otherwise delete_fts
  std::optional<std::string> body;  // the preprocessed body of a sync, when known
};

// Runs a batch's full-text writes with the effect of running them one by one in the
// given order. FTS5 writes its pending terms out as a new index segment whenever a
// row with a lower number follows a higher one, so the writes run in the order of the
// notes' numbers in notes_fts_map (stable, so that the writes of one note keep their
// order); the notes that have no number yet get theirs first, in the given order.
void run_fts_ops(db::Connection& conn, std::span<const FtsOp> ops);

// The full-text writes of a batch, queued while its notes write and run together.
class FtsQueue {
 public:
  void sync_later(const std::string& note_id, std::optional<std::string> body = std::nullopt) {
    ops_.push_back({note_id, true, std::move(body)});
  }
  void delete_later(const std::string& note_id) { ops_.push_back({note_id, false, std::nullopt}); }
  // Runs the queued writes (run_fts_ops) and empties the queue.
  void run(db::Connection& conn) {
    run_fts_ops(conn, ops_);
    ops_.clear();
  }
  void clear() { ops_.clear(); }

 private:
  std::vector<FtsOp> ops_;
};

// The part of indexing one file that needs no database: reading, hashing, parsing and
// cutting into chunks. It only reads its arguments, so files can be prepared on many
// threads while one connection writes the notes prepared before them.
struct PreparedEntry {
  std::string text;  // the file's text, let go once parsed
  std::string hash;
  const ExistingNote* existing = nullptr;  // the live note at this path; none for a new file
  std::optional<parser::ParsedNote> parsed;
  std::optional<std::vector<chunking::Chunk>> chunks;  // cut with the path's title
  // With the chunks: their texts joined with "\n" and preprocessed, the body that the
  // note's full-text row will hold once the chunks are written.
  std::optional<std::string> fts_body;
};

// When the full-text body of a prepared entry is joined: while preparing (a batch queues
// it, and may write the entry again), or by the write once the chunk rows are written,
// letting each chunk's text go as it is appended (a note written on its own).
enum class FtsBody { Prepared, AfterChunks };

// Parses (and chunks) what the write will certainly need: a new or changed file, and an
// unchanged one whose known chunk count is 0 or whose cover may have changed. The rest
// is left to the write, which parses lazily.
Result<PreparedEntry> prepare_entry(const ScannedFile& file, const ExistingNotes& existing, bool images_changed,
                                    FtsBody fts_body = FtsBody::Prepared);

// Writes a prepared file's rows: the database side of `reindex_entry`. Without a batch,
// an entry prepared with FtsBody::AfterChunks gives up its chunks' texts; with one, the
// entry is left as it was, to be written again if the batch is.
Result<EntryOutcome> write_entry(db::Connection& conn, const ScannedFile& file, PreparedEntry& prepared,
                                 const ImageNameMap& images, bool images_changed, const BatchHooks* batch);

Result<EntryOutcome> reindex_entry(db::Connection& conn, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed, const BatchHooks* batch);

}  // namespace vantorel_core::indexer::detail
