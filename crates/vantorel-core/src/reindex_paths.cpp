#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The batch without the paths that must not be touched (each logged once).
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

// Moves a live note to `to` under its id and cuts its chunks again under the new
// title, in one transaction. False when `from` has no live note.
Result<bool> apply_rename(db::Connection& conn, const std::filesystem::path& vault_root, const RenamePair& pair,
                          std::int64_t now) {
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
  sync_fts(conn, id);
  if (auto done = tx->commit(); !done) return fail(std::move(done).error());
  return true;
}

Result<void> remove_path(db::Connection& conn, std::string_view path, std::int64_t now) {
  auto note = live_note_at(conn, path);
  if (!note) return fail(std::move(note).error());
  if (!*note) return {};
  return retire_note(conn, (*note)->id, now);
}

Result<void> index_path(db::Connection& conn, const std::filesystem::path& vault_root, const std::string& path,
                        const ImageNameMap& images) {
  auto file = locate_note_file(vault_root, path);
  if (!file) return {};  // gone again, or no regular file: nothing to index
  auto note = live_note_at(conn, path);
  if (!note) return fail(std::move(note).error());
  ExistingNotes existing;
  if (*note) existing.emplace(path, std::move(**note));
  auto outcome = reindex_entry(conn, *file, existing, images, true);
  if (!outcome) return fail(std::move(outcome).error());
  return {};
}

}  // namespace

Result<VaultChanges> reindex_paths(const db::Pool& pool, const std::filesystem::path& vault_root,
                                   const ImageNameMap& images, const VaultChanges& changes) {
  if (changes.empty()) return VaultChanges{};

  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());
  const std::int64_t now = db::now_ms();

  const VaultChanges batch = accepted_paths(changes);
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

  std::vector<std::string> to_remove = applied.deleted;
  for (std::size_t i = 0; i < applied.renamed.size(); ++i) {
    const RenamePair& pair = applied.renamed[i];
    auto renamed = apply_rename(conn, vault_root, pair, now);
    if (renamed) continue;
    log_skipped("rename to " + shown(pair.to), pair.from, renamed.error());
    // A recognised move whose file is gone from its old path: remove the old note, so
    // that the index does not keep a note without a file.
    if (i >= batch.renamed.size()) to_remove.push_back(pair.from);
  }

  for (const auto& path : to_remove) {
    if (auto done = remove_path(conn, path, now); !done) log_skipped("removal", path, done.error());
  }

  ImageNameMap built;
  if (images.empty()) built = build_image_basenames(vault_root);
  const ImageNameMap& image_map = images.empty() ? built : images;

  auto index_each = [&](const std::string& path) {
    if (auto done = index_path(conn, vault_root, path, image_map); !done) log_skipped("indexing", path, done.error());
  };
  for (const auto& path : applied.inserted) index_each(path);
  for (const auto& path : applied.updated) index_each(path);
  for (const auto& pair : applied.renamed) index_each(pair.to);

  if (auto done = resolve_link_targets(conn); !done) return fail(std::move(done).error());
  return applied;
}

}  // namespace vantorel_core::indexer
