#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_core/indexer_images.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/ipc_error.hpp"
#include "vantorel_lib/ipc_records.hpp"

// The steps of the note commands that touch note files: the core path guard answered as
// the page's errors, file errors worded alike, and the shared bodies of writing and
// creating notes.
namespace vantorel_lib::commands {

// How much of an existing file is inspected for "\r\n".
inline constexpr std::size_t kLineEndingProbeBytes = 4096;

// Where a vault-relative path leads, through the core path guard: ".." and hidden
// components, control characters and real locations outside the vault are "InvalidArg".
IpcResult<vantorel_core::note_location::Location> guarded_location(const std::filesystem::path& root,
                                                                    std::string_view rel);

// "InvalidArg" with the path guard's wording when a path argument holds a NUL or another
// control character: the system would cut the path at a NUL, and no name needs either.
IpcResult<void> refuse_control_characters(std::string_view path);

// A folder argument without white space and then without every "/" at both ends.
std::string_view trimmed_folder(std::string_view folder);

// "Io", retriable: "<step> <path>: <operating system's text>".
IpcError file_error(std::string_view step, const std::filesystem::path& path, std::error_code code);

// The open vault's image-name map in the form the indexer takes.
vantorel_core::indexer::ImageNameMap image_map_for_reindex(const state::AppState& state);

// Whether the first 4096 bytes of the file at `path` (one read) hold a "\r\n"; false
// also when the file cannot be read.
bool uses_crlf(const std::filesystem::path& path);

// `text`, which has LF line ends only, with every "\n" written as "\r\n".
std::string with_crlf(std::string_view text);

// Makes a new note file from a requested name (a title or a vault-relative path) holding
// `body` byte for byte, under the first free "<stem> <n>.md" when the name is taken,
// and indexes it.
IpcResult<ipc::CreatedNote> create_note_with_body(const state::AppState& state, std::string_view requested,
                                                  std::string_view body);

}  // namespace vantorel_lib::commands
