#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vantorel_storage/expected.hpp"

// The path guard of note and folder writes, shared by the MCP tools and the desktop
// commands: which vault-relative paths may be touched at all, and which file on disk a
// stored path names. Stored paths are NFC; a vault synced from another system may hold
// names in another normalisation (a decomposed "Cafe\u0301.md"), which a byte-exact
// file system keeps apart from the NFC spelling.
namespace vantorel_core::note_location {

enum class Refusal {
  Empty,         // nothing left of the path
  Nul,           // a NUL character
  Control,       // another control character (C0, DEL, C1)
  DotDot,        // a ".." component, or "." as the first one
  Hidden,        // a component beginning with "." (".trash", the state folders)
  Ambiguous,     // several entries of one folder share a component's NFC form
  Unresolvable,  // symbolic links that cannot be followed (`code` tells why)
  Outside,       // the real location lies outside the vault
};

struct Failure {
  Refusal refusal;
  std::error_code code;  // for Unresolvable
};

// Why a path was refused, as a sentence for the user; `path` as the caller got it.
std::string refusal_text(const Failure& failure, std::string_view path);

// Every '/'-separated piece of a path, empty ones included.
std::vector<std::string_view> split_path(std::string_view text);

// Why a vault-relative path ('/'-separated; empty and "." components are skipped) can
// not be touched, or none.
std::optional<Refusal> check_relative(std::string_view rel);

// True when the text holds a C0 or C1 control character or DEL.
bool has_control_character(std::string_view text);

// The names among the entries of `folder` whose NFC form is `nfc_name` (valid UTF-8
// names only), sorted; an entry named exactly `nfc_name` is included.
std::vector<std::string> entries_with_nfc(const std::filesystem::path& folder, std::string_view nfc_name);

// Where a vault-relative path leads inside the vault.
struct Location {
  std::filesystem::path joined;  // the vault root joined with the path as found on disk
  std::filesystem::path real;    // the same with every symbolic link resolved
  std::string disk_rel;          // the path as found on disk, '/'-separated
  std::string real_rel;          // `real` relative to the real root, '/'-separated, NFC
  // Whether the index row at `real_rel` stands for this file: false for a file whose
  // spelling differs from the NFC path when that path leads to another file (two
  // spellings of one name side by side; the row belongs to the other one).
  bool owns_row = true;
};

// Checks the path and finds it on disk: per component the entry of exactly that name,
// else the one entry whose NFC form equals the component's; among several the request
// is refused as ambiguous. Components that do not exist stay as written.
vantorel_storage::Expected<Location, Failure> locate(const std::filesystem::path& vault_root, std::string_view rel);

}  // namespace vantorel_core::note_location
