// Whole-file reads of the small settings and state files around a vault
#include "read_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::read_text {

vantorel_storage::Expected<std::string, std::error_code> read_bytes(const std::filesystem::path& path) {
  // Reads errno at the moment of the call, so it must run before anything else can change it.
  const auto error = [] { return vantorel_storage::unexpected(std::error_code(errno, std::generic_category())); };
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return error();
  std::string out;
  char buffer[16384];
  // A read may return less than the buffer holds; only 0 marks the end. A folder opens without
  // error and fails here instead.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is captured before close, which could overwrite errno.
      auto failure = error();
      ::close(fd);
      return failure;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Malformed text is refused whole rather than repaired.
Result<std::string> read_utf8(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return fail(CoreError::io(bytes.error()));
  if (!vantorel_storage::unicode::is_valid_utf8(*bytes)) {
    return fail(CoreError::io_message("stream did not contain valid UTF-8"));
  }
  return std::move(*bytes);
}

}  // namespace vantorel_core::read_text
