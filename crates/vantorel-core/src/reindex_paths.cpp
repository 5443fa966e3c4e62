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

// The batch's writes: one database transaction in which every path runs in a savepoint
// of its own, so that a failing path leaves its notes as they were while the rest goes
// on, and the batch's pages reach the write-ahead log once rather than once per note.
// Full-text rows are written last, just before the commit, so that FTS5 adds one index
// segment for the batch instead of one per note.
class BatchWriter {
 public:
  explicit BatchWriter(db::Connection& conn) : conn_(conn) {}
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

  void sync_fts_later(const std::string& id) { fts_ops_.emplace_back(id, true); }
  void delete_fts_later(const std::string& id) { fts_ops_.emplace_back(id, false); }
  const detail::BatchHooks& hooks() const { return hooks_; }

  Result<void> commit() {
    for (const auto& [id, sync] : fts_ops_) {
      if (sync) {
        sync_fts(conn_, id);
      } else {
        delete_fts(conn_, id);
      }
    }
    fts_ops_.clear();
    return tx_->commit();
  }

 private:
  db::Connection& conn_;
  std::optional<db::Transaction> tx_;
  std::vector<std::pair<std::string, bool>> fts_ops_;  // note id, sync (true) or delete
  detail::BatchHooks hooks_{nullptr, [this](const std::string& id) { sync_fts_later(id); }};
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

Result<void> index_path(db::Connection& conn, const BatchWriter& writer, const std::filesystem::path& vault_root,
                        const std::string& path, const ImageNameMap& images) {
  auto file = locate_note_file(vault_root, path);
  if (!file) return {};  // gone again, or no regular file: nothing to index
  auto note = live_note_at(conn, path);
  if (!note) return fail(std::move(note).error());
  ExistingNotes existing;
  if (*note) existing.emplace(path, std::move(**note));
  auto outcome = detail::reindex_entry(conn, *file, existing, images, true, &writer.hooks());
  if (!outcome) return fail(std::move(outcome).error());
  return {};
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

  BatchWriter writer(conn);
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

  ImageNameMap built;
  if (images.empty()) built = build_image_basenames(vault_root);
  const ImageNameMap& image_map = images.empty() ? built : images;

  auto index_each = [&](const std::string& path) -> Result<void> {
    auto indexed = index_path(conn, writer, vault_root, path, image_map);
    if (auto open = writer.check_open(); !open) return open;
    if (!indexed) log_skipped("indexing", path, indexed.error());
    return {};
  };
  for (const auto& path : applied.inserted) {
    if (auto done = index_each(path); !done) return fail(std::move(done).error());
  }
  for (const auto& path : applied.updated) {
    if (auto done = index_each(path); !done) return fail(std::move(done).error());
  }
  for (const auto& pair : applied.renamed) {
    if (auto done = index_each(pair.to); !done) return fail(std::move(done).error());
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
  return applied;
}

}  // namespace vantorel_core::indexer
