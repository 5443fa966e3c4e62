// Re-indexing one note by its path, outside a batch
#include <cerrno>
#include <system_error>

#include "reindex_support.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/reindex.hpp"

namespace vantorel_core::indexer {

// Indexes the file at one path again under the index lock and returns the outcome of
// reindex_entry. A refused path or a missing file ends the call before a connection is leased. The
// outcome's kind then selects the link resolution: for this note alone after an update, without a
// note argument after an insert, and none when nothing changed.
Result<EntryOutcome> reindex_note(const db::Pool& pool, const std::filesystem::path& vault_root,
                                  std::string_view rel_path, const ImageNameMap& images) {
  if (auto reason = reindex_detail::refusal_reason(rel_path)) {
    return fail(CoreError::io_message(std::string(*reason) + ": " + error::quoted_form(rel_path)));
  }
  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());

  auto file = reindex_detail::locate_note_file(vault_root, rel_path);
  if (!file) return fail(CoreError::io(std::error_code(ENOENT, std::system_category())));

  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  db::Connection& conn = **lease;

  auto note = reindex_detail::live_note_at(conn, rel_path);
  if (!note) return fail(std::move(note).error());
  ExistingNotes existing;
  // The map stays empty when no live note has this path; otherwise its key equals the relative
  // path stored in the ScannedFile.
  if (*note) existing.emplace(std::string(rel_path), std::move(**note));

  auto outcome = reindex_entry(conn, *file, existing, images, true);
  if (!outcome) return fail(std::move(outcome).error());
  switch (outcome->kind) {
    case EntryOutcome::Kind::Updated:
      if (auto done = resolve_link_targets_for_note(conn, outcome->note_id, rel_path); !done) {
        return fail(std::move(done).error());
      }
      break;
    case EntryOutcome::Kind::Inserted:
      // A new note can be the target of links held by other notes, so this call is not limited to
      // one note.
      if (auto done = resolve_link_targets(conn); !done) return fail(std::move(done).error());
      break;
    case EntryOutcome::Kind::Unchanged: break;
  }
  return outcome;
}

}  // namespace vantorel_core::indexer
