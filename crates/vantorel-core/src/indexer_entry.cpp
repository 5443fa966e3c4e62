// Indexer step: one parsed note file into its note row and satellite rows within a batch
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "indexer_entry.hpp"
#include "vantorel_core/fts.hpp"
#include "ids.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/platform.hpp"

namespace vantorel_core::indexer {

namespace {

std::int64_t to_ms(std::int64_t seconds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1000;
  if (seconds > kMax) return std::numeric_limits<std::int64_t>::max();
  if (seconds < -kMax) return std::numeric_limits<std::int64_t>::min();
  return seconds * 1000;
}

std::int64_t file_time_ms(const ScannedFile& file) {
  const auto secs = file.mtime_secs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(file.mtime_secs);
  return to_ms(secs);
}

std::optional<std::string> frontmatter_json(const parser::ParsedNote& note) {
  try {
    return note.frontmatter.dump();
  } catch (const std::exception&) {
    return std::nullopt;  // not writable as JSON (for example invalid UTF-8 inside)
  }
}

std::int64_t updated_ms(const ScannedFile& file, const parser::ParsedNote& note) {
  const std::int64_t file_ms = file_time_ms(file);
  if (!note.updated) return file_ms;
  return std::max(file_ms, to_ms(*note.updated));
}

// Links, tags, aliases, anchors, chunks and the full-text row of a note whose row was
// just written.
using detail::BatchHooks;

// What the note's full-text row holds as its body once these chunks are its live ones:
// each live chunk's queued text is its content (the entry's hash covers it), the texts
// joined with "\n". Done chunk by chunk, so the joined text is never held whole.
std::string fts_body_of(std::span<const chunking::Chunk> chunks) {
  std::size_t size = 0;
  for (const auto& chunk : chunks) size += chunk.content.size() + 1;
  std::string body;
  body.reserve(size + size / 8);
  for (const auto& chunk : chunks) fts::preprocess_append(body, chunk.content);
  return body;
}

// Chunk text of a note from which, once let go, free memory is handed back.
constexpr std::size_t kHandBackBytes = 16 << 20;

// The same body from chunks whose rows are written, which are then let go: a big note's
// chunks are many small blocks that the allocator would otherwise keep, beside the
// database's own copies of the full-text row.
std::string take_fts_body(std::optional<std::vector<chunking::Chunk>>& chunks) {
  std::string body = fts_body_of(*chunks);
  chunks.reset();
  if (body.size() >= kHandBackBytes) platform::release_free_memory();
  return body;
}

// `prepared.fts_body` is the body of the row when the prepared chunks were written;
// without it, a note written on its own builds that body here from the written chunks.
void sync_fts_now_or_later(db::Connection& conn, const std::string& id, detail::PreparedEntry& prepared,
                           const BatchHooks* batch) {
  if (batch && batch->sync_fts_later) {
    batch->sync_fts_later(id, prepared.fts_body);
  } else if (prepared.fts_body) {
    sync_fts(conn, id, *prepared.fts_body);
  } else if (prepared.chunks && !batch) {
    sync_fts(conn, id, take_fts_body(prepared.chunks));
  } else {
    sync_fts(conn, id);
  }
}

// Whether the note's row was just inserted under a new id, so that no chunk of it
// exists yet to retire.
enum class NoteRow { Existing, New };

// The prepared cut of the body, or a fresh one.
Result<void> write_chunks(db::Connection& conn, const std::string& id, const std::string& title,
                          const parser::ParsedNote& note, const detail::PreparedEntry& prepared,
                          const BatchHooks* batch, NoteRow row = NoteRow::Existing) {
  if (prepared.chunks && row == NoteRow::New) {
    if (batch && batch->defer_new_chunks && batch->defer_new_chunks(id, title, *prepared.chunks)) return {};
    return insert_chunk_rows(conn, id, title, *prepared.chunks);
  }
  if (batch && batch->before_chunk_rewrite) {
    if (auto done = batch->before_chunk_rewrite(); !done) return done;
  }
  if (prepared.chunks) return index_chunks(conn, id, title, *prepared.chunks);
  return index_chunks(conn, id, title, note);
}

Result<void> write_derived_rows(db::Connection& conn, const std::string& id, const std::string& title,
                                const parser::ParsedNote& note, detail::PreparedEntry& prepared,
                                const BatchHooks* batch, NoteRow row) {
  if (auto done = insert_links_and_tags(conn, id, note); !done) return done;
  if (auto done = write_chunks(conn, id, title, note, prepared, batch, row); !done) return done;
  sync_fts_now_or_later(conn, id, prepared, batch);
  return {};
}

// The note's own transaction: a savepoint when the caller's batch is open, or none when
// the batch stands in for it (see BatchHooks::note_savepoint).
class NoteTransaction {
 public:
  NoteTransaction() = default;
  explicit NoteTransaction(db::Transaction tx) : tx_(std::move(tx)) {}
  Result<void> commit() { return tx_ ? tx_->commit() : Result<void>{}; }

 private:
  std::optional<db::Transaction> tx_;
};

Result<NoteTransaction> begin_note(db::Connection& conn, const BatchHooks* batch) {
  if (batch && batch->before_write) {
    if (auto ready = batch->before_write(); !ready) return fail(std::move(ready).error());
  }
  if (batch && batch->note_savepoint && !batch->note_savepoint()) return NoteTransaction();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  return NoteTransaction(std::move(*tx));
}

Result<EntryOutcome> index_changed(db::Connection& conn, const ScannedFile& file,
                                   detail::PreparedEntry& prepared, const std::string& id,
                                   const ImageNameMap& images, const BatchHooks* batch) {
  const parser::ParsedNote& note = *prepared.parsed;
  const std::string& hash = prepared.hash;
  const auto cover = resolve_cover(note.cover, file.rel_path, images);
  const std::string title = derive_title_from_path(file.rel_path);

  auto tx = begin_note(conn, batch);
  if (!tx) return fail(std::move(tx).error());
  if (auto done = conn.execute(
          "UPDATE notes SET path = ?, frontmatter_id = ?, title = ?, content_hash = ?, word_count = ?, updated_at = ?, "
          "frontmatter_json = ?, excerpt = ?, cover_url = ? WHERE id = ?",
          file.rel_path, note.frontmatter_id, title, hash, note.word_count, updated_ms(file, note),
          frontmatter_json(note), note.excerpt, cover, id);
      !done) {
    return fail(std::move(done).error());
  }
  if (auto done = conn.execute("DELETE FROM links WHERE source_id = ?", id); !done) return fail(std::move(done).error());
  if (auto done = conn.execute("DELETE FROM tags WHERE note_id = ?", id); !done) return fail(std::move(done).error());
  if (auto done = write_derived_rows(conn, id, title, note, prepared, batch, NoteRow::Existing); !done) {
    return fail(std::move(done).error());
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done).error());
  return EntryOutcome::updated(id);
}

Result<EntryOutcome> index_new(db::Connection& conn, const ScannedFile& file, detail::PreparedEntry& prepared,
                               const ImageNameMap& images, const BatchHooks* batch) {
  std::string id = ids::new_id();
  const parser::ParsedNote& note = *prepared.parsed;
  const std::string& hash = prepared.hash;
  const auto cover = resolve_cover(note.cover, file.rel_path, images);
  const std::string title = derive_title_from_path(file.rel_path);
  const std::int64_t created = note.created ? to_ms(*note.created) : file_time_ms(file);

  auto tx = begin_note(conn, batch);
  if (!tx) return fail(std::move(tx).error());
  if (auto done = conn.execute(
          "INSERT INTO notes (id, path, frontmatter_id, title, content_hash, word_count, created_at, updated_at, "
          "frontmatter_json, excerpt, cover_url, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
          id, file.rel_path, note.frontmatter_id, title, hash, note.word_count, created, updated_ms(file, note),
          frontmatter_json(note), note.excerpt, cover);
      !done) {
    return fail(std::move(done).error());
  }
  if (auto done = write_derived_rows(conn, id, title, note, prepared, batch, NoteRow::New); !done) {
    return fail(std::move(done).error());
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done).error());
  return EntryOutcome::inserted(std::move(id));
}

Result<std::int64_t> count_live_chunks(db::Connection& conn, const std::string& id) {
  auto stmt = conn.prepare("SELECT count(*) FROM chunks WHERE note_id = ? AND deleted_at IS NULL");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(id);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  return stmt->int64(0);
}

// The repairs of a note whose file is unchanged. The transaction is opened only when
// one of them has something to write, so an unchanged vault is scanned without writes.
Result<EntryOutcome> repair_unchanged(db::Connection& conn, const ScannedFile& file,
                                      detail::PreparedEntry& prepared, const ImageNameMap& images,
                                      bool images_changed, const BatchHooks* batch) {
  const ExistingNote& note_row = *prepared.existing;
  std::optional<NoteTransaction> tx;
  auto ensure_tx = [&]() -> Result<void> {
    if (tx) return {};
    auto begun = begin_note(conn, batch);
    if (!begun) return fail(std::move(begun).error());
    tx.emplace(std::move(*begun));
    return {};
  };
  std::optional<parser::ParsedNote> parsed;
  auto parsed_note = [&]() -> const parser::ParsedNote& {
    if (prepared.parsed) return *prepared.parsed;
    if (!parsed) parsed = parser::parse(prepared.text);
    return *parsed;
  };
  const std::string& id = note_row.id;
  const std::string derived = derive_title_from_path(file.rel_path);

  std::int64_t live = 0;
  if (note_row.live_chunks) {
    live = *note_row.live_chunks;
  } else {
    auto counted = count_live_chunks(conn, id);
    if (!counted) return fail(std::move(counted).error());
    live = *counted;
  }
  if (live == 0) {
    if (auto done = ensure_tx(); !done) return fail(std::move(done).error());
    if (auto done = write_chunks(conn, id, derived, parsed_note(), prepared, batch); !done) {
      return fail(std::move(done).error());
    }
    sync_fts_now_or_later(conn, id, prepared, batch);
  }

  if (images_changed) {
    const auto cover = resolve_cover(parsed_note().cover, file.rel_path, images);
    if (cover != note_row.cover_url) {
      if (auto done = ensure_tx(); !done) return fail(std::move(done).error());
      if (auto done = conn.execute("UPDATE notes SET cover_url = ? WHERE id = ?", cover, id); !done) {
        return fail(std::move(done).error());
      }
    }
  }

  if (!note_row.title || *note_row.title != derived) {
    if (auto done = ensure_tx(); !done) return fail(std::move(done).error());
    if (auto done = conn.execute("UPDATE notes SET title = ? WHERE id = ? AND title != ?", derived, id, derived); !done) {
      return fail(std::move(done).error());
    }
  }

  if (tx) {
    if (auto done = tx->commit(); !done) return fail(std::move(done).error());
  }
  return EntryOutcome::unchanged();
}

}  // namespace

Result<detail::PreparedEntry> detail::prepare_entry(const ScannedFile& file, const ExistingNotes& existing,
                                                    bool images_changed, FtsBody fts_body) {
  auto text = read_note_text(file.abs_path);
  if (!text) return fail(std::move(text).error());
  PreparedEntry prepared;
  prepared.text = std::move(*text);
  prepared.hash = sha256_hex(prepared.text);
  if (auto found = existing.find(file.rel_path); found != existing.end()) prepared.existing = &found->second;

  const bool changed = !prepared.existing || prepared.existing->content_hash != prepared.hash;
  const bool rechunk = !changed && prepared.existing->live_chunks == 0;
  if (changed || rechunk || images_changed) {
    // Once parsed, the write needs the parse only: the text becomes its body.
    prepared.parsed = parser::parse_taking(std::exchange(prepared.text, std::string()));
  }
  if (changed || rechunk) {
    prepared.chunks = chunking::chunk_note(prepared.parsed->body, derive_title_from_path(file.rel_path));
    // The chunks now hold the body's text; nothing reads the parsed body again.
    std::string().swap(prepared.parsed->body);
    if (fts_body == FtsBody::Prepared) prepared.fts_body = fts_body_of(*prepared.chunks);
  }
  return prepared;
}

Result<EntryOutcome> detail::write_entry(db::Connection& conn, const ScannedFile& file, PreparedEntry& prepared,
                                         const ImageNameMap& images, bool images_changed, const BatchHooks* batch) {
  if (!prepared.existing) return index_new(conn, file, prepared, images, batch);
  if (prepared.existing->content_hash != prepared.hash) {
    return index_changed(conn, file, prepared, prepared.existing->id, images, batch);
  }
  return repair_unchanged(conn, file, prepared, images, images_changed, batch);
}

Result<EntryOutcome> detail::reindex_entry(db::Connection& conn, const ScannedFile& file, const ExistingNotes& existing,
                                           const ImageNameMap& images, bool images_changed,
                                           const BatchHooks* batch) {
  // A note written on its own joins its full-text body once its chunk rows are written.
  auto prepared = prepare_entry(file, existing, images_changed, batch ? FtsBody::Prepared : FtsBody::AfterChunks);
  if (!prepared) return fail(std::move(prepared).error());
  return write_entry(conn, file, *prepared, images, images_changed, batch);
}

Result<EntryOutcome> reindex_entry(db::Connection& conn, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed) {
  return detail::reindex_entry(conn, file, existing, images, images_changed, nullptr);
}

Result<EntryOutcome> reindex_entry(const db::Pool& pool, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed) {
  return db::with_connection(
      pool, [&](db::Connection& conn) { return reindex_entry(conn, file, existing, images, images_changed); });
}

}  // namespace vantorel_core::indexer
