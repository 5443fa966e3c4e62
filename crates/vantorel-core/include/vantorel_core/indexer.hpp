#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/indexer_chunks.hpp"
#include "vantorel_core/indexer_images.hpp"
#include "vantorel_core/indexer_links.hpp"
#include "vantorel_core/parser.hpp"

// The indexer: turns the vault's note files into rows of the vault database.
namespace vantorel_core::indexer {

// One Markdown file found by the walk.
struct ScannedFile {
  std::string rel_path;            // canonical vault-relative path ("/" separators, NFC)
  std::filesystem::path abs_path;  // as the walk produced it
  std::uint64_t size = 0;
  std::uint64_t mtime_secs = 0;  // whole seconds since the epoch; 0 when unknown or earlier
};

// What the index holds for one live note, keyed by its path.
struct ExistingNote {
  std::optional<std::int64_t> live_chunks;  // when the caller already knows it
  std::string id;
  std::string content_hash;
  std::optional<std::string> cover_url;
  std::optional<std::string> title;
};
using ExistingNotes = std::unordered_map<std::string, ExistingNote>;

struct EntryOutcome {
  enum class Kind { Unchanged, Updated, Inserted };
  Kind kind = Kind::Unchanged;
  std::string note_id;  // empty for Unchanged

  static EntryOutcome unchanged() { return {Kind::Unchanged, {}}; }
  static EntryOutcome updated(std::string id) { return {Kind::Updated, std::move(id)}; }
  static EntryOutcome inserted(std::string id) { return {Kind::Inserted, std::move(id)}; }
  bool operator==(const EntryOutcome&) const = default;
};

struct ScanReport {
  std::uint32_t inserted = 0;
  std::uint32_t updated = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t deleted = 0;
  // One text per file that could not be indexed, in walk order:
  // "reindex <rel_path>: <error>".
  std::vector<std::string> errors;
};

// Reconciles the whole index with the vault's note files under the vault's IndexLock:
// indexes new and changed files, repairs unchanged ones, retires notes whose files are
// gone, resolves links and records the image-name fingerprint. Notes are written in
// batches of one transaction each; every note still commits or fails as a whole. The
// caller must not hold the IndexLock (it is not re-entrant).
// Once the pool is closed the scan stops before its next batch (CoreError::Sql).
Result<ScanReport> full_scan(const db::Pool& pool, const std::filesystem::path& vault_root);
// The same on the caller's connection under the IndexLock it already holds, so that the
// scan can be part of the caller's transaction (its batches become savepoints).
Result<ScanReport> full_scan(const IndexLock& held, db::Connection& conn, const std::filesystem::path& vault_root);

// Indexes one note file against the live notes; the caller holds the IndexLock. A new
// or changed note is written (row, links, tags, aliases, blocks, chunks, queue rows,
// full-text row) in one transaction: a failure leaves its previous state.
Result<EntryOutcome> reindex_entry(db::Connection& conn, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed);
Result<EntryOutcome> reindex_entry(const db::Pool& pool, const ScannedFile& file, const ExistingNotes& existing,
                                   const ImageNameMap& images, bool images_changed);

// A note file as UTF-8 text with one leading byte-order mark removed: the text whose
// SHA-256 is the note's content hash. Io when it cannot be read or is not UTF-8.
Result<std::string> read_note_text(const std::filesystem::path& abs_path);

// The content hash: SHA-256 as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// The display title: the file name with every trailing ".md", then every trailing
// ".markdown" removed (case matters).
std::string derive_title_from_path(std::string_view rel_path);

// Lexical normalisation of a "/"-separated path: empty and "." pieces dropped, ".."
// removes the previous piece (or nothing).
std::string normalize_vault_path(std::string_view path);

// The cover to store for a parsed cover reference of the note at `note_rel_path`.
std::optional<std::string> resolve_cover(const std::optional<parser::TextRef>& cover, std::string_view note_rel_path,
                                         const ImageNameMap& images);

// Writes the note's full-text row; a failure is logged ("fts sync failed"), never
// returned.
void sync_fts(db::Connection& conn, std::string_view note_id);
// The same with the note's preprocessed full-text body already known (fts::sync_note).
void sync_fts(db::Connection& conn, std::string_view note_id, std::string_view preprocessed_body);
void sync_fts(const db::Pool& pool, std::string_view note_id);

// Removes the note's full-text row; a failure is logged ("fts delete failed"), never
// returned.
void delete_fts(db::Connection& conn, std::string_view note_id);
void delete_fts(const db::Pool& pool, std::string_view note_id);

}  // namespace vantorel_core::indexer
