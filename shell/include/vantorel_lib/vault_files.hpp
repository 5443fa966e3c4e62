#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel_lib/app_state.hpp"
#include "vantorel_storage/unique_fd.hpp"

// The asset scheme: a regular file by absolute path, only from inside the open vault.
// Everything here may block on the file system: it runs off the window's thread.
namespace vantorel_lib::vault_files {

// A bounded range is read whole; longer ones are cut to this and say so in their
// Content-Range (a reader asks again from where it got to).
inline constexpr std::uint64_t kMaxHeldRange = 8u << 20;

struct FileAnswer {
  int status = 200;
  std::string content_type;
  // Either the whole answer (refusals, a bounded range) or, when `file` is open, empty:
  // the answer is then `file` from its current offset to its end, `length` bytes.
  std::string body;
  vantorel_storage::UniqueFd file;
  std::uint64_t length = 0;
  std::optional<std::string> content_range;  // 206 and 416 answers
};

// `raw_path` is the percent-encoded absolute path, `range` the request's Range header
// ("" when none). 403 when the real path lies outside `vault_root` (or no vault is
// open) or is no regular file (a folder, pipe, device or socket is never opened),
// 404 when it does not exist or cannot be read, 206 for a satisfiable single byte
// range, 416 for one that is not.
FileAnswer open_from(const std::optional<std::filesystem::path>& vault_root, std::string_view raw_path,
                     std::string_view range = {});
FileAnswer open(const state::AppState* state, std::string_view raw_path, std::string_view range = {});

}  // namespace vantorel_lib::vault_files
