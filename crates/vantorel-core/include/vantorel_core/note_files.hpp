#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_storage/expected.hpp"

// The file steps of every note write, shared by the MCP tools and the desktop commands.
// A write replaces or creates a file in one step that others can never observe half
// done, and nothing here silently replaces an entry that appeared at a destination
// meanwhile. Failures are the operating system's error codes; callers word them.
namespace vantorel_core::note_files {

// The operating system's text for an error, with its number: "No such file or
// directory (os error 2)".
std::string os_error_text(std::error_code code);

// The location a path really reaches: symbolic links are resolved wherever they exist
// (also dangling ones, by their target); the part that does not exist stays as written.
// Fails with ELOOP after 40 links. `absolute` must be absolute.
vantorel_storage::Expected<std::filesystem::path, std::error_code> real_location(const std::filesystem::path& absolute);

// True when `path` is `root` or lies below it (component-wise, no file-system access).
bool is_within(const std::filesystem::path& root, const std::filesystem::path& path);

// The whole file; a missing file gives ENOENT.
vantorel_storage::Expected<std::string, std::error_code> read_bytes(const std::filesystem::path& path);

// A body as notes are compared and written: no leading byte-order mark, LF line ends.
std::string normalize_body(std::string_view text);
// The same in place, without a second buffer: for bodies as large as the note.
void normalize_body_in_place(std::string& text);

// Replaces the content of a regular file, or creates it when nothing is there: the
// bytes go to a write temporary in the same folder, are flushed to disk and renamed
// over the target, which keeps its permission bits. A failure leaves the target
// untouched.
std::error_code replace_file(const std::filesystem::path& target, std::string_view bytes);

// Creates a new file holding the bytes, complete from the moment it appears: they go
// to a write temporary that is flushed and then moved into place without replacing
// anything. EEXIST when anything (even a dangling link) is at the target.
std::error_code create_new_file(const std::filesystem::path& target, std::string_view bytes);

// Renames `from` to `to` unless something exists at `to` (EEXIST then).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, replacing a file at `to`.
std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Write temporaries: hidden, not ".md" (no indexer or watcher takes one for a note),
// named ".vantorel-<id>.tmp". The short form ".<id>.tmp" of earlier versions is
// recognised too, so that their left-overs are cleaned up as well.
bool is_write_temporary(std::string_view file_name);

// A write temporary older than this belongs to a write that died.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes the stale write temporaries directly inside `folder`; returns how many.
// Every write does this for its own folder.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

// The same for every folder of the vault (the trash and other hidden folders too,
// symbolic links not followed): for the reconcile of a vault session.
std::size_t remove_stale_temporaries_below(const std::filesystem::path& vault_root);

}  // namespace vantorel_core::note_files
