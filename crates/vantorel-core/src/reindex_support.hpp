#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"

// Steps shared by the re-indexing operations: which batch paths may be touched at
// all, where a stored path's file is on disk, and the soft deletion of a note.
namespace vantorel_core::indexer::reindex_detail {

// Why a path cannot be a plain vault-relative note path (absolute, empty, ".", ".."
// or empty segments, a NUL byte, or a folder whose name begins with "."), or none when
// it can. Such a path could name a file outside the vault, or one that a full scan
// never indexes.
std::optional<std::string_view> refusal_reason(std::string_view rel_path);

// The regular file a canonical vault-relative path names, reached as a full scan
// would reach it: no symbolic link below the root is followed, and a component not
// found under its exact name is looked up by its NFC form among its folder's entries
// (names stored in NFC may be decomposed on disk). None when there is no such file.
std::optional<ScannedFile> locate_note_file(const std::filesystem::path& vault_root, std::string_view rel_path);

// The live note at a path: its id, content hash and cover, or none.
Result<std::optional<ExistingNote>> live_note_at(db::Connection& conn, std::string_view rel_path);

// Soft-deletes one note at `now` with its outgoing links, tags and live chunks; its
// aliases, anchors, history and embeddings stay. One transaction (a savepoint inside
// the caller's), so a failure leaves the note as it was. The caller removes the
// full-text row (`delete_fts`).
Result<void> retire_note(db::Connection& conn, const std::string& note_id, std::int64_t now);

}  // namespace vantorel_core::indexer::reindex_detail
