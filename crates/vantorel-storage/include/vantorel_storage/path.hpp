#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Canonical text form of vault-relative paths: forward slashes, Unicode NFC.
// Every helper here is a pure function that returns a value for any input.
namespace vantorel_storage::path {

// A path (normally already relative to the vault root) as "a/b/c" in NFC. Root, "."
// and ".." components are dropped (".." is not resolved), and so is every component
// that is not valid UTF-8. Callers that turn file-system paths into keys use
// rel_to_posix_checked instead, so that such a name cannot alias another note.
std::string rel_to_posix(const std::filesystem::path& path);

// As rel_to_posix, but empty when any component is not valid UTF-8: the caller skips
// the file (with a warning) rather than storing it under a different note's path.
std::optional<std::string> rel_to_posix_checked(const std::filesystem::path& path);

// Unicode Normalization Form C; always a fresh string.
std::string to_nfc(std::string_view text);

// The bytes after one leading UTF-8 byte-order mark, or the bytes unchanged.
std::string_view strip_utf8_bom(std::string_view bytes);

// One file or folder name made safe to create: forbidden characters become "_",
// trailing dots and spaces go, an empty result becomes "_", reserved device names
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9) gain "_" after their stem.
std::string sanitize_segment(std::string_view segment);

// A slash-separated relative path with empty segments dropped and every segment
// passed through sanitize_segment; never begins or ends with "/".
std::string sanitize_relative(std::string_view relative);

}  // namespace vantorel_storage::path
