#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/chunking.hpp"
#include "vantorel_core/db.hpp"

namespace vantorel_core::indexer::detail {

// The chunk rows of notes inserted in a batch, held back and written together before
// the batch commits. The queued texts are then written in the order of their hashes:
// the embedding queue and the chunks' hash index are keyed on random hashes, and
// thousands of keys inserted at random into indexes far larger than the page cache
// cost a page read and a page spill for nearly every key, where sorted keys fill each
// page once. The chunk rows themselves keep the order in which the notes came, so that
// a note's chunks follow one another in the table as they do when written one by one.
//
// Only for notes without chunk rows of their own yet (new notes): writing the rows late
// then gives the same rows as writing them at once, as long as nothing in between asks
// the database about chunks. Whoever does (re-chunking an existing note asks which
// texts are still in use) writes the held rows first.
class DeferredChunkRows {
 public:
  // Copies what the rows need of the chunks of note `note_id`, cut under `title`.
  void add(std::string_view note_id, std::string_view title, std::span<const chunking::Chunk> chunks);
  bool empty() const { return chunks_.empty(); }
  // Inserts the held rows and queues their texts as insert_chunk_rows would have, note
  // by note in the order they were added; empties the buffer, also on failure.
  Result<void> write(db::Connection& conn);
  void clear();

 private:
  struct Note {
    std::string id;
    std::string title;
  };
  std::vector<Note> notes_;
  std::vector<chunking::Chunk> chunks_;  // without `text`, which no row stores
  std::vector<std::size_t> note_of_;     // per chunk: its note's place in notes_
};

}  // namespace vantorel_core::indexer::detail
