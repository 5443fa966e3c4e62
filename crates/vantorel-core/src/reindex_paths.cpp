// Re-indexing a watcher batch of changed paths in one transaction, renames included
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "indexer_entry.hpp"
#include "reindex_support.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/reindex.hpp"

namespace vantorel_core::indexer {

namespace {

using reindex_detail::live_note_at;
using reindex_detail::locate_note_file;
using reindex_detail::refusal_reason;
using reindex_detail::retire_note;

std::string shown(std::string_view path) { return error::quoted_form(path); }

bool accepted(std::string_view path) {
  if (auto reason = refusal_reason(path)) {
    spdlog::warn("reindex_paths: refused path path={} reason={}", shown(path), *reason);
    return false;
  }
  return true;
}

// The batch without the paths that must not be touched (each logged).
VaultChanges accepted_paths(const VaultChanges& changes) {
  VaultChanges kept;
  for (const auto& p : changes.inserted) {
    if (accepted(p)) kept.inserted.push_back(p);
  }
  for (const auto& p : changes.updated) {
    if (accepted(p)) kept.updated.push_back(p);
  }
  for (const auto& p : changes.deleted) {
    if (accepted(p)) kept.deleted.push_back(p);
  }
  for (const auto& pair : changes.renamed) {
    const bool from_ok = accepted(pair.from);
    const bool to_ok = accepted(pair.to);
    if (from_ok && to_ok) kept.renamed.push_back(pair);
  }
  return kept;
}

void log_skipped(std::string_view step, std::string_view path, const CoreError& error) {
  spdlog::warn("reindex_paths: {} failed, path skipped path={} error={}", step, shown(path), error.message());
}

struct PathHash {
  std::string path;
  std::string hash;
};

// The batch's writes: one database transaction, so that the batch's pages reach the
// write-ahead log once rather than once per note. Full-text rows are written last, just
// before the commit, so that FTS5 adds one index segment for the batch instead of one
// per note.
//
// Each path must still commit or fail as a whole, while the rest of the batch goes on.
// The writer first runs optimistically: the notes write straight into the batch
// transaction, without a savepoint each (a savepoint copies every page it changes into
// a statement journal, which for a note's pages spills to a temporary file). When a note
// fails after it started writing, the batch is rolled back and written again with a
// savepoint per note, so that only the failing note's writes are lost.
class BatchWriter {
 public:
  BatchWriter(db::Connection& conn, bool optimistic) : conn_(conn), optimistic_(optimistic) {}
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  Result<void> begin() {
    auto tx = db::Transaction::begin(conn_);
    if (!tx) return fail(std::move(tx).error());
    tx_.emplace(std::move(*tx));
    return {};
  }

  // After each path: a failure the database answered by rolling the whole transaction
  // back (a full disk, for example) has undone the batch so far, so it ends the batch.
  Result<void> check_open() const {
    if (conn_.in_transaction()) return {};
    return fail(CoreError::sql(0, "(code: 0) the batch's transaction was rolled back by the database"));
  }

  bool optimistic() const { return optimistic_; }
  // Whether the current note has started writing since `note_begins`.
  void note_begins() { note_wrote_ = false; }
  bool note_wrote() const { return note_wrote_; }

  void sync_fts_later(const std::string& id) { fts_.sync_later(id); }
  void delete_fts_later(const std::string& id) { fts_.delete_later(id); }
  const detail::BatchHooks& hooks() const { return hooks_; }

  Result<void> commit() {
    fts_.run(conn_);
    return tx_->commit();
  }

 private:
  db::Connection& conn_;
  std::optional<db::Transaction> tx_;
  detail::FtsQueue fts_;
  bool optimistic_;
  bool note_wrote_ = false;
  detail::BatchHooks hooks_{[this]() -> Result<void> {
                              note_wrote_ = true;
                              return {};
                            },
                            [this](const std::string& id, std::optional<std::string> body) {
                              fts_.sync_later(id, std::move(body));
                            },
                            [this] { return !optimistic_; }};
};

// Moves a live note to `to` under its id and cuts its chunks again under the new
// title. False when `from` has no live note.
Result<bool> apply_rename(db::Connection& conn, BatchWriter& writer, const std::filesystem::path& vault_root,
                          const RenamePair& pair, std::int64_t now) {
  auto note = live_note_at(conn, pair.from);
  if (!note) return fail(std::move(note).error());
  if (!*note) return false;
  const std::string& id = (*note)->id;
  const std::string title = derive_title_from_path(pair.to);

  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  if (auto done = conn.execute("UPDATE notes SET path = ?, title = ?, updated_at = ? WHERE id = ?", pair.to, title,
                               now, id);
      !done) {
    return fail(std::move(done).error());
  }
  // A target that cannot be read keeps its old chunks; the next change re-cuts them.
  if (auto file = locate_note_file(vault_root, pair.to)) {
    if (auto text = read_note_text(file->abs_path)) {
      if (auto done = index_chunks(conn, id, title, parser::parse(*text)); !done) return fail(std::move(done).error());
    }
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done).error());
  writer.sync_fts_later(id);
  return true;
}

Result<void> remove_path(db::Connection& conn, BatchWriter& writer, std::string_view path, std::int64_t now) {
  auto note = live_note_at(conn, path);
  if (!note) return fail(std::move(note).error());
  if (!*note) return {};
  if (auto done = retire_note(conn, (*note)->id, now); !done) return done;
  writer.delete_fts_later((*note)->id);
  return {};
}

Result<void> index_path(db::Connection& conn, BatchWriter& writer, const std::filesystem::path& vault_root,
                        const std::string& path, const ImageNameMap& images) {
  auto file = locate_note_file(vault_root, path);
  if (!file) return {};  // gone again, or no regular file: nothing to index
  auto note = live_note_at(conn, path);
  if (!note) return fail(std::move(note).error());
  ExistingNotes existing;
  if (*note) existing.emplace(path, std::move(**note));
  writer.note_begins();
  auto outcome = detail::reindex_entry(conn, *file, existing, images, true, &writer.hooks());
  if (!outcome) return fail(std::move(outcome).error());
  return {};
}

enum class WriteOutcome { Committed, Retry };

// Writes the batch's changes in one transaction. Retry: an optimistic writer met a
// note that failed after it started writing; the transaction is rolled back.
Result<WriteOutcome> write_changes(db::Connection& conn, BatchWriter& writer, const std::filesystem::path& vault_root,
                                   const VaultChanges& batch, const VaultChanges& applied,
                                   const ImageNameMap& image_map, std::int64_t now) {
  if (auto begun = writer.begin(); !begun) return fail(std::move(begun).error());

  std::vector<std::string> to_remove = applied.deleted;
  for (std::size_t i = 0; i < applied.renamed.size(); ++i) {
    const RenamePair& pair = applied.renamed[i];
    auto renamed = apply_rename(conn, writer, vault_root, pair, now);
    if (auto open = writer.check_open(); !open) return fail(std::move(open).error());
    if (renamed) continue;
    log_skipped("rename to " + shown(pair.to), pair.from, renamed.error());
    // A recognised move whose old file is gone: remove the old note rather than keep a
    // note without a file.
    if (i >= batch.renamed.size()) to_remove.push_back(pair.from);
  }

  for (const auto& path : to_remove) {
    auto removed_note = remove_path(conn, writer, path, now);
    if (auto open = writer.check_open(); !open) return fail(std::move(open).error());
    if (!removed_note) log_skipped("removal", path, removed_note.error());
  }

  bool retry = false;
  auto index_each = [&](const std::string& path) -> Result<void> {
    auto indexed = index_path(conn, writer, vault_root, path, image_map);
    if (auto open = writer.check_open(); !open) return open;
    if (!indexed && writer.optimistic() && writer.note_wrote()) {
      retry = true;  // the note may have written part of its rows
      return {};
    }
    if (!indexed) log_skipped("indexing", path, indexed.error());
    return {};
  };
  for (const auto& path : applied.inserted) {
    if (auto done = index_each(path); !done) return fail(std::move(done).error());
    if (retry) return WriteOutcome::Retry;
  }
  for (const auto& path : applied.updated) {
    if (auto done = index_each(path); !done) return fail(std::move(done).error());
    if (retry) return WriteOutcome::Retry;
  }
  for (const auto& pair : applied.renamed) {
    if (auto done = index_each(pair.to); !done) return fail(std::move(done).error());
    if (retry) return WriteOutcome::Retry;
  }

  // Link resolution runs in a savepoint of its own: when it fails, the notes of the
  // batch are still committed and the next pass resolves what this one left.
  std::optional<CoreError> unresolved;
  auto resolution = db::Transaction::begin(conn);
  if (!resolution) return fail(std::move(resolution).error());
  if (auto done = resolve_link_targets(conn); !done) {
    unresolved = std::move(done).error();
    resolution->rollback();
  } else if (auto released = resolution->commit(); !released) {
    unresolved = std::move(released).error();
  }
  if (auto done = writer.check_open(); !done) return fail(std::move(done).error());
  if (auto done = writer.commit(); !done) return fail(std::move(done).error());
  if (unresolved) return fail(std::move(*unresolved));
  return WriteOutcome::Committed;
}

}  // namespace

Result<VaultChanges> reindex_paths(const db::Pool& pool, const std::filesystem::path& vault_root,
                                   const ImageNameMap& images, const VaultChanges& changes) {
  if (changes.empty()) return VaultChanges{};

  const VaultChanges batch = accepted_paths(changes);
  if (batch.empty()) return VaultChanges{};

  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());
  const std::int64_t now = db::now_ms();

  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  db::Connection& conn = **lease;

  // Stored contents of the removed paths, current contents of the added ones.
  std::vector<PathHash> removed;
  for (const auto& path : batch.deleted) {
    auto note = live_note_at(conn, path);
    if (!note) {
      log_skipped("reading the stored note", path, note.error());
      continue;
    }
    if (*note) removed.push_back({path, (*note)->content_hash});
  }
  std::vector<PathHash> added;
  for (const auto& path : batch.inserted) {
    auto file = locate_note_file(vault_root, path);
    if (!file) continue;
    auto text = read_note_text(file->abs_path);
    if (!text) continue;
    added.push_back({path, sha256_hex(*text)});
  }

  // Moves: each removed path, in order, takes the first unpaired added path with its
  // content.
  std::vector<RenamePair> recognised;
  std::unordered_set<std::string> paired_removed;
  std::unordered_set<std::string> paired_added;
  for (const auto& gone : removed) {
    for (const auto& fresh : added) {
      if (fresh.hash != gone.hash || paired_added.contains(fresh.path)) continue;
      recognised.push_back({gone.path, fresh.path});
      paired_removed.insert(gone.path);
      paired_added.insert(fresh.path);
      break;
    }
  }

  VaultChanges applied;
  for (const auto& path : batch.inserted) {
    if (!paired_added.contains(path)) applied.inserted.push_back(path);
  }
  applied.updated = batch.updated;
  for (const auto& path : batch.deleted) {
    if (!paired_removed.contains(path)) applied.deleted.push_back(path);
  }
  applied.renamed = batch.renamed;
  applied.renamed.insert(applied.renamed.end(), recognised.begin(), recognised.end());

  ImageNameMap built;
  if (images.empty()) built = build_image_basenames(vault_root);
  const ImageNameMap& image_map = images.empty() ? built : images;

  for (const bool optimistic : {true, false}) {
    BatchWriter writer(conn, optimistic);
    auto written = write_changes(conn, writer, vault_root, batch, applied, image_map, now);
    if (!written) return fail(std::move(written).error());
    if (*written == WriteOutcome::Committed) break;
  }
  return applied;
}

}  // namespace vantorel_core::indexer
