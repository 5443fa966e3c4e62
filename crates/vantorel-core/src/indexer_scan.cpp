// The full scan: walks the vault, indexes new and changed notes in batches, retires the gone
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <tbb/task_arena.h>

#include "deferred_chunk_rows.hpp"
#include "indexer_entry.hpp"
#include "indexer_walk.hpp"
#include "ordered_preparation.hpp"
#include "wal_checkpointer.hpp"
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/path.hpp"

namespace vantorel_core::indexer {

namespace {

using vantorel_storage::StorageError;

bool is_note_file(std::string_view name) {
  const std::string_view ext = walk::extension_of(name);
  auto iequals = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != b[i]) return false;
    }
    return true;
  };
  return iequals(ext, "md") || iequals(ext, "markdown");
}

std::uint64_t mtime_secs_of(const struct stat& st) {
  return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

// What one walk of the vault found.
struct VaultListing {
  std::vector<ScannedFile> notes;
  // Files that cannot be indexed under a path of their own: the number of notes listed
  // before each (its place in walk order) and its report text.
  std::vector<std::pair<std::size_t, std::string>> refused;
  ImageNameMap images;
};

// One pass over the vault for both the note files and the image names. Two files whose
// names differ only in Unicode normalisation, or a name that is not UTF-8, would share
// (or lose) a stored path: the first keeps the path, the others are refused.
Result<VaultListing> list_vault(const std::filesystem::path& vault_root) {
  VaultListing listing;
  std::unordered_map<std::string, std::filesystem::path> owners;
  std::optional<StorageError> failure;
  auto walk_error = walk::walk_files(vault_root, walk::OnError::Stop, [&](const walk::Entry& entry) {
    if (failure) return;
    const bool note = is_note_file(entry.name);
    const bool image = !note && has_image_extension(entry.name);
    if (!note && !image) return;
    const std::filesystem::path abs = entry.abs_path();
    struct stat st {};
    if (lstat(abs.c_str(), &st) != 0) {
      if (note) failure = StorageError::io(abs, std::error_code(errno, std::system_category()));
      return;  // an image whose metadata cannot be read is left out of the map
    }
    auto rel = vantorel_storage::path::rel_to_posix_checked(entry.rel_path());
    if (image) {
      walk::add_image(listing.images, rel);
      return;
    }
    if (!rel) {
      const std::string shown = path_text::display(entry.rel_path());
      spdlog::warn("full scan skipped a note whose name is not valid UTF-8: {}",
                   vantorel_storage::error::quoted_path(abs));
      listing.refused.emplace_back(listing.notes.size(),
                                   fmt::format("reindex {}: {}", shown, StorageError::invalid_utf8(abs).message()));
      return;
    }
    auto [owner, fresh] = owners.try_emplace(*rel, abs);
    if (!fresh) {
      spdlog::warn("full scan skipped {}: its normalised path {} belongs to {}",
                   vantorel_storage::error::quoted_path(abs), *rel,
                   vantorel_storage::error::quoted_path(owner->second));
      listing.refused.emplace_back(listing.notes.size(), fmt::format("reindex {}: path already taken by {}", *rel,
                                                                     vantorel_storage::error::quoted_path(owner->second)));
      return;
    }
    listing.notes.push_back(ScannedFile{std::move(*rel), abs, static_cast<std::uint64_t>(st.st_size),
                                        mtime_secs_of(st)});
  });
  if (!failure && walk_error) failure = std::move(walk_error);
  if (failure) return fail(CoreError::invalid_vault("scan failed: " + failure->message()));
  return listing;
}

Result<ExistingNotes> read_live_notes(db::Connection& conn) {
  ExistingNotes notes;
  {
    auto stmt = conn.prepare("SELECT id, path, content_hash, cover_url, title FROM notes WHERE deleted_at IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      notes.insert_or_assign(stmt->text(1), ExistingNote{0, stmt->text(0), stmt->text(2), stmt->opt_text(3),
                                                         stmt->opt_text(4)});
    }
  }
  std::unordered_map<std::string, std::int64_t> counts;
  {
    auto stmt =
        conn.prepare("SELECT note_id, count(*) FROM chunks WHERE deleted_at IS NULL GROUP BY note_id");
    if (!stmt) return fail(std::move(stmt).error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      counts.emplace(stmt->text(0), stmt->int64(1));
    }
  }
  for (auto& [path, note] : notes) {
    auto it = counts.find(note.id);
    note.live_chunks = it == counts.end() ? 0 : it->second;
  }
  return notes;
}

// Groups the notes' writes into one database transaction per batch: one commit per
// batch instead of one per note. A batch is opened only when a note has something to
// write.
//
// Each note must still commit or fail as a whole. A batch first runs optimistically:
// the notes write straight into the batch transaction, without savepoints of their own
// (a savepoint copies every page it changes into the statement journal, a temporary
// file for a batch of this size), and each note's full-text row is written as soon as
// the note is done. When a note fails after it started writing, the caller rolls the
// whole batch back (`abandon`) and writes its notes again, this time each in its own
// savepoint, with the full-text rows written just before the commit so that FTS5 (which
// writes out its pending terms at every savepoint) builds one index segment for them.
// While optimistic, new notes' chunk rows are held back and written together before the
// commit (DeferredChunkRows); when that write fails, the batch is written again the same
// way.
class WriteBatch {
 public:
  explicit WriteBatch(db::Connection& conn) : conn_(conn) {}

  bool is_open() const { return tx_.has_value(); }
  // True while the notes write without savepoints of their own.
  bool optimistic() const { return optimistic_; }

  Result<void> open() {
    note_wrote_ = true;
    if (tx_) return {};
    auto begun = db::Transaction::begin(conn_);
    if (!begun) return fail(std::move(begun).error());
    tx_.emplace(std::move(*begun));
    started_ = std::chrono::steady_clock::now();
    notes_ = 0;
    return {};
  }

  // Whether the current note has asked for the batch since `note_begins`.
  void note_begins() { note_wrote_ = false; }
  bool note_wrote() const { return note_wrote_; }

  void sync_fts_later(const std::string& note_id, std::optional<std::string> body) {
    fts_.sync_later(note_id, std::move(body));
  }
  void delete_fts_later(const std::string& note_id) { fts_.delete_later(note_id); }

  // Holds a new note's chunk rows back, while the notes write without savepoints.
  bool defer_new_chunks(std::string_view note_id, std::string_view title, std::span<const chunking::Chunk> chunks) {
    if (!optimistic_) return false;
    deferred_.add(note_id, title, chunks);
    return true;
  }
  // Writes the chunk rows held back so far.
  Result<void> write_deferred() {
    if (deferred_.empty()) return {};
    return deferred_.write(conn_);
  }

  // After each note. Fails when the database dropped the batch on its own (for example
  // a full disk), since the notes written into it are lost.
  Result<void> note_done() {
    if (!tx_) return {};
    if (!conn_.in_transaction()) {
      tx_.reset();
      fts_.clear();
      deferred_.clear();
      return fail(CoreError::sql(0, "(code: 0) the scan's transaction was rolled back by the database"));
    }
    if (optimistic_) fts_.run(conn_);
    ++notes_;
    return {};
  }

  // Whether the open batch is large or old enough to commit.
  bool due() const {
    return tx_ && (notes_ >= kMaxNotes || std::chrono::steady_clock::now() - started_ >= kMaxAge);
  }

  Result<void> commit() {
    if (!tx_) return {};
    if (auto held = write_deferred(); !held) return held;
    fts_.run(conn_);
    auto done = tx_->commit();
    tx_.reset();
    optimistic_ = true;
    return done;
  }

  // Rolls the open batch back; its notes are to be written again, each in a savepoint.
  void abandon() {
    fts_.clear();
    deferred_.clear();
    tx_.reset();
    optimistic_ = false;
  }

 private:
  // Large enough for few commits and checkpoints, short enough that other writers of
  // the database (which wait for up to the busy time-out) are held up briefly.
  static constexpr int kMaxNotes = 2000;
  static constexpr auto kMaxAge = std::chrono::milliseconds(1000);

  db::Connection& conn_;
  std::optional<db::Transaction> tx_;
  detail::FtsQueue fts_;
  detail::DeferredChunkRows deferred_;
  std::chrono::steady_clock::time_point started_;
  int notes_ = 0;
  bool optimistic_ = true;
  bool note_wrote_ = false;
};

// Soft-deletes a note whose file is gone, with its outgoing links, tags and live
// chunks; the batch removes its full-text row.
Result<void> retire_note(db::Connection& conn, WriteBatch& batch, const std::string& id, std::int64_t now) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  if (auto done = conn.execute("UPDATE notes SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL", now, id); !done) {
    return done;
  }
  if (auto done = conn.execute("DELETE FROM links WHERE source_id = ?", id); !done) return done;
  if (auto done = conn.execute("DELETE FROM tags WHERE note_id = ?", id); !done) return done;
  if (auto done = conn.execute("UPDATE chunks SET deleted_at = ? WHERE note_id = ? AND deleted_at IS NULL", now, id);
      !done) {
    return done;
  }
  if (auto done = tx->commit(); !done) return done;
  batch.delete_fts_later(id);
  return {};
}

// The scan proper, on a connection the caller holds under the IndexLock. `stopped` is
// asked between batches: a scan whose pool was closed gives up there.
Result<ScanReport> scan_on(db::Connection& conn, const std::filesystem::path& vault_root,
                           const std::function<bool()>& stopped) {
  auto listing = list_vault(vault_root);
  if (!listing) return fail(std::move(listing).error());
  const std::string fingerprint = image_basenames_fingerprint(listing->images);

  auto stored_fp = db::app_meta::get(conn, db::app_meta::kImageBasenamesFp);
  if (!stored_fp) return fail(std::move(stored_fp).error());
  const bool images_changed = !*stored_fp || **stored_fp != fingerprint;

  auto existing = read_live_notes(conn);
  if (!existing) return fail(std::move(existing).error());

  ScanReport report;
  std::unordered_set<std::string_view> seen;
  seen.reserve(listing->notes.size());
  std::size_t next_refused = 0;
  auto report_refused_before = [&](std::size_t index) {
    for (; next_refused < listing->refused.size() && listing->refused[next_refused].first <= index; ++next_refused) {
      report.errors.push_back(listing->refused[next_refused].second);
    }
  };

  // Where the open batch began: the note that opened it and the report up to there, so
  // that an abandoned batch can be written again from that note on.
  struct BatchStart {
    std::size_t note = 0;
    std::size_t next_refused = 0;
    std::size_t errors = 0;
    std::uint32_t inserted = 0;
    std::uint32_t updated = 0;
    std::uint32_t unchanged = 0;
  };
  BatchStart batch_start;
  std::size_t i = 0;

  WriteBatch batch(conn);
  const detail::BatchHooks hooks{[&]() -> Result<void> {
                                   if (!batch.is_open()) {
                                     batch_start = {i, next_refused, report.errors.size(), report.inserted,
                                                    report.updated, report.unchanged};
                                   }
                                   return batch.open();
                                 },
                                 [&batch](const std::string& id, std::optional<std::string> body) {
                                   batch.sync_fts_later(id, std::move(body));
                                 },
                                 [&batch] { return !batch.optimistic(); },
                                 [&batch](std::string_view id, std::string_view title,
                                          std::span<const chunking::Chunk> chunks) {
                                   return batch.defer_new_chunks(id, title, chunks);
                                 },
                                 [&batch] { return batch.write_deferred(); }};

  // Rolls the open batch back to be written again from the note that opened it, each
  // note in a savepoint of its own, so that only a failing note's writes are lost.
  auto restart_batch = [&] {
    batch.abandon();
    i = batch_start.note;
    next_refused = batch_start.next_refused;
    report.errors.resize(batch_start.errors);
    report.inserted = batch_start.inserted;
    report.updated = batch_start.updated;
    report.unchanged = batch_start.unchanged;
  };

  // Writes the notes up to and including `index`, whose file was prepared as `prepared`;
  // the notes before it are written already, unless a failure rolls the batch back to
  // where it began: those notes are then prepared again here and written once more.
  auto write_up_to = [&](std::size_t index, Result<detail::PreparedEntry>& prepared) -> Result<void> {
    std::optional<Result<detail::PreparedEntry>> again;
    while (i <= index) {
      // Between batches: a closed pool (the vault was switched or closed) ends the scan.
      if (!batch.is_open() && stopped()) return fail(CoreError::sql(0, "full scan stopped: the pool was closed"));
      report_refused_before(i);
      const ScannedFile& file = listing->notes[i];
      Result<detail::PreparedEntry>* entry = &prepared;
      if (i != index) entry = &again.emplace(detail::prepare_entry(file, *existing, images_changed));
      seen.insert(file.rel_path);
      batch.note_begins();
      auto outcome = *entry ? detail::write_entry(conn, file, **entry, listing->images, images_changed, &hooks)
                            : Result<EntryOutcome>(fail(entry->error()));
      if (!outcome && batch.optimistic() && batch.note_wrote() && batch.is_open() && conn.in_transaction()) {
        // The note may have written part of its rows.
        restart_batch();
        continue;
      }
      if (auto done = batch.note_done(); !done) return done;
      ++i;
      if (!outcome) {
        report.errors.push_back(fmt::format("reindex {}: {}", file.rel_path, outcome.error().message()));
      } else {
        switch (outcome->kind) {
          case EntryOutcome::Kind::Inserted: ++report.inserted; break;
          case EntryOutcome::Kind::Updated: ++report.updated; break;
          case EntryOutcome::Kind::Unchanged: ++report.unchanged; break;
        }
      }
      // The last note closes its batch too, so that held rows are written (and, on a
      // failure, the batch written again) here alone.
      if (!batch.due() && i < listing->notes.size()) continue;
      if (auto held = batch.write_deferred(); !held) {
        if (!conn.in_transaction()) return held;
        restart_batch();
        continue;
      }
      if (auto done = batch.commit(); !done) return done;
    }
    return {};
  };

  // Files are read, hashed, parsed and cut on every core; this thread writes them one by
  // one in walk order, as a single-threaded scan would.
  const std::size_t window = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()) * 8;
  detail::OrderedPreparation<Result<detail::PreparedEntry>> preparation(
      listing->notes.size(), window,
      [&](std::size_t index) { return detail::prepare_entry(listing->notes[index], *existing, images_changed); });
  for (std::size_t index = 0; index < listing->notes.size(); ++index) {
    auto prepared = preparation.take(index);
    if (auto done = write_up_to(index, prepared); !done) return fail(std::move(done).error());
  }
  report_refused_before(listing->notes.size());

  const std::int64_t now = db::now_ms();
  for (const auto& [path, note] : *existing) {
    if (seen.contains(path)) continue;
    if (auto done = batch.open(); !done) return fail(std::move(done).error());
    if (auto done = retire_note(conn, batch, note.id, now); !done) return fail(std::move(done).error());
    if (auto done = batch.note_done(); !done) return fail(std::move(done).error());
    ++report.deleted;
  }
  if (auto done = batch.commit(); !done) return fail(std::move(done).error());

  if (auto done = resolve_link_targets(conn); !done) return fail(std::move(done).error());
  if (auto done = db::app_meta::set(conn, db::app_meta::kImageBasenamesFp, fingerprint); !done) {
    return fail(std::move(done).error());
  }
  return report;
}

}  // namespace

Result<ScanReport> full_scan(const db::Pool& pool, const std::filesystem::path& vault_root) {
  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());
  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  // The log's checkpoints go to a second connection when one is free; without, the
  // writer checkpoints as usual.
  std::optional<db::WalCheckpointer> checkpoints;
  if (auto second = pool.try_acquire()) checkpoints.emplace(**lease, std::move(*second));
  auto report = scan_on(**lease, vault_root, [&pool] { return pool.is_closed(); });
  if (!report) return report;
  // A scan may have filled or emptied the tables: the planner's picture follows.
  if (auto done = db::refresh_statistics(**lease); !done) return fail(std::move(done).error());
  return report;
}

Result<ScanReport> full_scan(const IndexLock& /*held*/, db::Connection& conn, const std::filesystem::path& vault_root) {
  return scan_on(conn, vault_root, [] { return false; });
}

}  // namespace vantorel_core::indexer
