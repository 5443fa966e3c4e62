// Indexer step: reading a note file as UTF-8 text
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantorel_core/indexer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer {

namespace {

CoreError errno_error(int err) { return CoreError::io(std::error_code(err, std::system_category())); }

bool valid_utf8(std::string_view text) {
  // Most notes are largely ASCII: skip it eight bytes at a time.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  return vantorel_storage::unicode::is_valid_utf8(text.substr(i));
}

}  // namespace

Result<std::string> read_note_text(const std::filesystem::path& abs_path) {
  int fd = ::open(abs_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(errno_error(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(errno_error(EISDIR));
  }
  std::string bytes;
  // One byte more than the size, so that the end shows without growing the buffer.
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(errno_error(err));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  if (!valid_utf8(bytes)) return fail(CoreError::io_message("stream did not contain valid UTF-8"));
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

}  // namespace vantorel_core::indexer
