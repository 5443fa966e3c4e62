#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "vantorel_core/error.hpp"
#include "vantorel_storage/expected.hpp"

// Whole-file replacement that readers, other processes and sync services can never
// observe half done: the bytes go to a temporary sibling, are flushed to stable
// storage, and the sibling is renamed over the target. Until the rename the old
// file stays as it was; a failure at any step leaves it untouched.
namespace vantorel_core::atomic_file {

enum class Stage { Create, Write, Sync, Rename };

struct Failure {
  Stage stage;
  std::error_code code;
};

enum class Access {
  Shared,     // 0666 as reduced by the umask
  OwnerOnly,  // exactly 0600 from the moment the file exists: for secrets
};

// Writes every byte to an open descriptor, carrying on after short and interrupted writes.
std::error_code write_all(int fd, std::string_view bytes);

// Flushes a descriptor's file to stable storage, retried when interrupted.
std::error_code sync(int fd);

// The sibling that holds the new content: the target's name followed by ".tmp".
std::filesystem::path temp_path(const std::filesystem::path& target);

// Writers of the same target are serialised by a lock on the temporary file, so
// two processes writing at once leave one complete file, the one renamed last.
vantorel_storage::Expected<void, Failure> write(const std::filesystem::path& target, std::string_view bytes,
                                                Access access = Access::Shared);

// The same, with a failure as the core's Io error.
Result<void> write_or_io(const std::filesystem::path& target, std::string_view bytes, Access access = Access::Shared);

}  // namespace vantorel_core::atomic_file
