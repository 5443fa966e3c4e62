// Steps shared by the re-indexing operations: path checks, locating files, retiring notes
#include "reindex_support.hpp"

#include <sys/stat.h>

#include "vantorel_core/note_location.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer::reindex_detail {

namespace {

// The one entry of `folder` whose UTF-8 name has the NFC form `nfc_name`; none when
// several share it (never the wrong file).
std::optional<std::filesystem::path> find_by_nfc(const std::filesystem::path& folder, std::string_view nfc_name) {
  const auto names = note_location::entries_with_nfc(folder, nfc_name);
  if (names.size() != 1) return std::nullopt;
  return folder / names.front();
}

}  // namespace

// Checks the path as a whole, then each segment between slashes, and returns the first problem
// found. The returned views refer to string literals, so they stay valid after the call.
std::optional<std::string_view> refusal_reason(std::string_view rel_path) {
  if (rel_path.empty()) return "empty path";
  if (rel_path.find('\0') != std::string_view::npos) return "NUL byte in path";
  if (rel_path.front() == '/') return "absolute path";
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rel_path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = rel_path.substr(start, last ? std::string_view::npos : slash - start);
    // Catches doubled and trailing slashes: in "a/" the last segment starts at index 2, the end of
    // the string, and is empty.
    if (segment.empty()) return "empty path segment";
    if (segment == "." || segment == "..") return "dot segment in path";
    // The full scan enters no such folder (".trash", ".obsidian", ...); a file name
    // may begin with ".".
    if (!last && segment.front() == '.' && vantorel_storage::unicode::is_valid_utf8(segment)) {
      return "path inside a dot-folder";
    }
    if (last) return std::nullopt;
    start = slash + 1;
  }
}

// Walks down from the root one component at a time, with `st` describing the component looked at
// last. After the loop it therefore describes the final one, which must be a regular file.
std::optional<ScannedFile> locate_note_file(const std::filesystem::path& vault_root, std::string_view rel_path) {
  std::filesystem::path current = vault_root;
  struct stat st {};
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rel_path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = rel_path.substr(start, last ? std::string_view::npos : slash - start);
    std::filesystem::path next = current / segment;
    // The exact name is tried first, and the folder is searched only when that fails. A stored "é"
    // of one code point can so find a disk name spelled as "e" plus a combining accent.
    if (lstat(next.c_str(), &st) != 0) {
      auto decomposed = find_by_nfc(current, segment);
      if (!decomposed || lstat(decomposed->c_str(), &st) != 0) return std::nullopt;
      next = std::move(*decomposed);
    }
    current = std::move(next);
    if (last) break;
    // lstat reports on a link itself, not its target, so a link to a folder fails this test as
    // well.
    if (!S_ISDIR(st.st_mode)) return std::nullopt;  // symbolic links included
    start = slash + 1;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  // A negative time would wrap to a huge unsigned number, so times before the epoch become 0.
  const std::uint64_t mtime = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
  // The relative path keeps the caller's spelling, while the absolute path has the names found on
  // disk.
  return ScannedFile{std::string(rel_path), std::move(current), static_cast<std::uint64_t>(st.st_size), mtime};
}

Result<std::optional<ExistingNote>> live_note_at(db::Connection& conn, std::string_view rel_path) {
  auto stmt = conn.prepare("SELECT id, content_hash, cover_url FROM notes WHERE path = ? AND deleted_at IS NULL");
  if (!stmt) return fail(std::move(stmt).error());
  stmt->bind_all(rel_path);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  if (!*row) return std::optional<ExistingNote>();
  // The two members that the query does not read are set to nullopt; a NULL cover also stays
  // nullopt rather than becoming an empty string.
  return std::optional<ExistingNote>(
      ExistingNote{std::nullopt, stmt->text(0), stmt->text(1), stmt->opt_text(2), std::nullopt});
}

Result<void> retire_note(db::Connection& conn, const std::string& note_id, std::int64_t now) {
  // Each early return below destroys `tx` uncommitted, which rolls back the statements already
  // run.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  // The deleted_at condition keeps the first deletion time if the note is already retired; the
  // chunk update below does the same.
  if (auto done = conn.execute("UPDATE notes SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL", now, note_id);
      !done) {
    return done;
  }
  // Only links going out from the note are removed; rows that name it as their target are not
  // touched here.
  if (auto done = conn.execute("DELETE FROM links WHERE source_id = ?", note_id); !done) return done;
  if (auto done = conn.execute("DELETE FROM tags WHERE note_id = ?", note_id); !done) return done;
  if (auto done =
          conn.execute("UPDATE chunks SET deleted_at = ? WHERE note_id = ? AND deleted_at IS NULL", now, note_id);
      !done) {
    return done;
  }
  return tx->commit();
}

}  // namespace vantorel_core::indexer::reindex_detail
