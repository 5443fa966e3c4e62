#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/indexer_images.hpp"
#include "vantorel_storage/watcher.hpp"

// Keeping the index in step with the vault between full scans: batches of changed
// paths, single notes written by the application, and the one-time merge of note rows
// whose paths differ only in Unicode normalisation. Each operation takes the vault's
// IndexLock itself (not re-entrant: the caller must not hold it).
namespace vantorel_core::indexer {

using vantorel_storage::watcher::RenamePair;
using vantorel_storage::watcher::VaultChanges;

// Applies one batch of changed vault-relative note paths: notes of removed paths are
// soft-deleted, moves (given as rename pairs, or seen as a removed and an added path
// with the same content) keep their note id, every added, changed and renamed-to path
// is indexed, and links are resolved once. `images` may be empty; the map is then built
// from the vault. Returns the batch as applied: the recognised moves are listed in
// `renamed` and removed from `inserted` and `deleted`.
//
// Paths that could leave the vault or that a full scan never indexes (absolute paths,
// "..", "." or empty segments, folders whose name begins with ".") are refused: logged,
// skipped and left out of the result. A path whose renaming, removal or indexing fails
// is logged and left as it was; the rest of the batch still runs. The batch is written
// in one database transaction. The call fails when the lock cannot be taken, when the
// database rolls the whole batch back (nothing is kept) or when link resolution fails
// (the batch's notes are kept; the next batch or scan resolves their links).
Result<VaultChanges> reindex_paths(const db::Pool& pool, const std::filesystem::path& vault_root,
                                   const ImageNameMap& images, const VaultChanges& changes);

// Indexes one note right after the application wrote it and resolves links around it.
// CoreError::Io, with nothing written, when the path is refused as by reindex_paths or
// names no regular file (reached without following symbolic links).
Result<EntryOutcome> reindex_note(const db::Pool& pool, const std::filesystem::path& vault_root,
                                  std::string_view rel_path, const ImageNameMap& images);

// Rebuilds the chunks and the full-text row of the live note at `rel_path` from its
// file, under the IndexLock, even when the text is unchanged: after a move the chunks'
// content hashes must cover the title now in the row. Then resolves the links
// concerning the note (its own, and other notes' unresolved links that now name it).
// No live note at the path: nothing to do. CoreError::Io when its file cannot be
// reached (as for reindex_note) or read as UTF-8 text.
Result<void> rechunk_note(const db::Pool& pool, const std::filesystem::path& vault_root, std::string_view rel_path);

// Merges live note rows whose paths differ only in Unicode normalisation (the most
// recently updated row stays) and rewrites every stored note path in NFC. Returns the
// number of rows merged away.
Result<std::uint32_t> normalize_note_paths(const db::Pool& pool, const std::filesystem::path& vault_root);

}  // namespace vantorel_core::indexer
