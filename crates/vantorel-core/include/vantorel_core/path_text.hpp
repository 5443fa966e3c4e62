#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths turned into text for display, manifests and lists: every ill-formed UTF-8
// sequence becomes one U+FFFD (maximal-subpart rule), valid text is kept unchanged.
namespace vantorel_core::path_text {

// Length of the well-formed sequence starting at text[pos], or the length of its
// maximal ill-formed subpart as a negative number (at least one byte).
int sequence_length(std::string_view text, std::size_t pos);

std::string lossy_utf8(std::string_view bytes);
inline std::string display(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

// The title shown for a note without one: the last segment of a vault-relative path
// (the whole text without "/"), a trailing lower-case ".md" cut; ".markdown" and
// other letter cases stay.
std::string basename_no_ext(std::string_view path);

// The title a note is shown with: its stored title, else (NULL or empty) basename_no_ext
// of its path.
std::string title_or_file_name(std::string_view title, std::string_view path);

}  // namespace vantorel_core::path_text
