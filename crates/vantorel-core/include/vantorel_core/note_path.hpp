#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantorel_core::note_path {

// The vault-relative path ("Folder/Name.md", forward slashes, NFC) for a new note
// requested as `requested` (a name or a relative path). Leading segments are kept as
// folders only while they name folders that already exist inside the vault; the rest
// is folded into the file name. Never fails; the result always ends in ".md" and is
// not made unique.
std::string resolve_new_note_rel(const std::filesystem::path& vault_root, std::string_view requested);

}  // namespace vantorel_core::note_path
