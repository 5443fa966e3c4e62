// Re-chunking one note whose text is unchanged but whose title moved with its path.
#include <cerrno>
#include <system_error>

#include "reindex_support.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_core/sqlite.hpp"

namespace vantorel_core::indexer {

namespace {

// Cuts the chunks of one live note again from its file on disk, under the title already stored in
// its row rather than one taken from the text. The path is checked before anything else, then the
// index lock is taken and then a connection; both are held until the return. The chunk and
// full-text writes share one transaction, and link targets are resolved only after it has
// committed.
struct LiveNote {
  std::string id;
  std::string title;
};

Result<std::optional<LiveNote>> live_note_at(db::Connection& conn, std::string_view rel_path) {
  auto statement = conn.prepare("SELECT id, title FROM notes WHERE path = ? AND deleted_at IS NULL");
  if (!statement) return fail(std::move(statement).error());
  statement->bind(1, rel_path);
  auto row = statement->step();
  if (!row) return fail(std::move(row).error());
  if (!*row) return std::optional<LiveNote>();
  // A NULL title is read as an empty string, so the caller needs no separate case for it.
  return std::optional<LiveNote>(LiveNote{statement->text(0), statement->is_null(1) ? "" : statement->text(1)});
}

}  // namespace

Result<void> rechunk_note(const db::Pool& pool, const std::filesystem::path& vault_root, std::string_view rel_path) {
  if (auto reason = reindex_detail::refusal_reason(rel_path)) {
    return fail(CoreError::io_message(std::string(*reason) + ": " + error::quoted_form(rel_path)));
  }
  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());

  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  db::Connection& conn = **lease;
  auto note = live_note_at(conn, rel_path);
  if (!note) return fail(std::move(note).error());
  // No live note at the path counts as success, and the file is then not even looked up.
  if (!*note) return {};

  auto file = reindex_detail::locate_note_file(vault_root, rel_path);
  if (!file) return fail(CoreError::io(std::error_code(ENOENT, std::system_category())));
  auto text = read_note_text(file->abs_path);
  if (!text) return fail(std::move(text).error());
  const parser::ParsedNote parsed = parser::parse(*text);

  // The chunks and their full-text body change together or not at all.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  if (auto done = index_chunks(conn, (*note)->id, (*note)->title, parsed); !done) return done;
  sync_fts(conn, (*note)->id);
  if (auto done = tx->commit(); !done) return done;
  // Runs after the commit, so an error returned from here does not undo the new chunks.
  return resolve_link_targets_for_note(conn, (*note)->id, rel_path);
}

}  // namespace vantorel_core::indexer
