#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_storage/expected.hpp"

// File-system steps of the MCP write tools. Every write replaces or creates a file in
// one step that others can never observe half done, and nothing here silently replaces
// an entry that appeared at a destination meanwhile.
namespace vantorel_mcp::server::files {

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

// Replaces the content of a regular file, or creates it when nothing is there: the
// bytes go to a hidden temporary sibling, are flushed to disk and renamed over the
// target, which keeps its permission bits. A failure leaves the target untouched.
std::error_code replace_file(const std::filesystem::path& target, std::string_view bytes);

// Creates a new file with the bytes; EEXIST when anything (even a dangling link) is
// there already. A failed write removes the half-written file again.
std::error_code create_new_file(const std::filesystem::path& target, std::string_view bytes);

// Renames `from` to `to` unless something exists at `to` (EEXIST then).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, replacing a file at `to`.
std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vantorel_mcp::server::files
