// Re-indexing: stored note paths brought to their canonical NFC form
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reindex_support.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_storage/path.hpp"

namespace vantorel_core::indexer {

namespace {

// Rewrites stored note paths to NFC and, where several live notes share one NFC path, keeps the
// most recently updated and retires the others. Rows are first read into a vector; the groups then
// hold pointers and string views into it, so it must not change while they are in use. Merging
// comes before the path updates, so at most one live note per NFC path is left when paths are
// rewritten.
struct NoteRow {
  std::string id;
  std::string path;
  std::string nfc_path;
  bool live = false;
  std::int64_t updated_at = 0;  // NULL reads as 0
};

Result<std::vector<NoteRow>> read_note_rows(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT id, path, deleted_at, updated_at FROM notes");
  if (!stmt) return fail(std::move(stmt).error());
  std::vector<NoteRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(std::move(row).error());
    if (!*row) break;
    std::string path = stmt->text(1);
    std::string nfc = vantorel_storage::path::to_nfc(path);
    // Column 2 is deleted_at, so a row is live exactly when that column is NULL.
    rows.push_back(NoteRow{stmt->text(0), std::move(path), std::move(nfc), stmt->is_null(2),
                           stmt->opt_int64(3).value_or(0)});
  }
  return rows;
}

}  // namespace

Result<std::uint32_t> normalize_note_paths(const db::Pool& pool, const std::filesystem::path& vault_root) {
  auto lock = IndexLock::acquire(vault_root);
  if (!lock) return fail(std::move(lock).error());
  auto lease = pool.acquire();
  if (!lease) return fail(std::move(lease).error());
  db::Connection& conn = **lease;

  auto rows = read_note_rows(conn);
  if (!rows) return fail(std::move(rows).error());

  // Live rows by the NFC form of their path, in the order they were read.
  std::unordered_map<std::string_view, std::vector<const NoteRow*>> groups;
  for (const NoteRow& row : *rows) {
    if (row.live) groups[row.nfc_path].push_back(&row);
  }

  const std::int64_t now = db::now_ms();
  std::uint32_t merged = 0;
  for (auto& [nfc, members] : groups) {
    if (members.size() < 2) continue;
    // Newest first, with ties kept in read order. For updated_at values 5, 9, 9 the first 9 lands
    // at index 0 and survives; the loop below retires the other two.
    std::stable_sort(members.begin(), members.end(),
                     [](const NoteRow* a, const NoteRow* b) { return a->updated_at > b->updated_at; });
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (auto done = reindex_detail::retire_note(conn, members[i]->id, now); !done) {
        return fail(std::move(done).error());
      }
      delete_fts(conn, members[i]->id);
      ++merged;
    }
  }

  // Covers deleted and just retired rows too; these rewrites do not add to the returned count.
  for (const NoteRow& row : *rows) {
    if (row.path == row.nfc_path) continue;
    if (auto done = conn.execute("UPDATE notes SET path = ? WHERE id = ?", row.nfc_path, row.id); !done) {
      return fail(std::move(done).error());
    }
  }
  return merged;
}

}  // namespace vantorel_core::indexer
