// The per-note write guard on byte-range locks of the workspace's "notes.lock".
#include "vantorel_core/note_write_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vantorel_core::note_write_guard {

namespace {

// Offsets stay far below the largest file offset; the file itself stays empty.
constexpr std::uint64_t kOffsetSpace = std::uint64_t{1} << 40;

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// Blocks until the byte is ours. The lock belongs to the open file description, so
// two descriptors of one process exclude each other like two processes do.
std::error_code lock_byte(int fd, std::uint64_t offset) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &range) == 0) return {};
    if (errno != EINTR) return last_error();
  }
}

}  // namespace

std::uint64_t lock_offset(std::string_view nfc_path) {
  // FNV-1a: stable across processes and builds, which std::hash need not be.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : nfc_path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash % kOffsetSpace;
}

Result<NoteWriteGuard> NoteWriteGuard::acquire(const std::filesystem::path& workspace_dir, std::string_view nfc_path) {
  const std::string path(nfc_path);
  return acquire(workspace_dir, std::span<const std::string>(&path, 1));
}

Result<NoteWriteGuard> NoteWriteGuard::acquire(const std::filesystem::path& workspace_dir,
                                               std::span<const std::string> nfc_paths) {
  const auto file = workspace_dir / kLockFileName;
  vantorel_storage::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) return fail(CoreError::io(last_error()));
  std::vector<std::uint64_t> offsets;
  offsets.reserve(nfc_paths.size());
  for (const auto& path : nfc_paths) offsets.push_back(lock_offset(path));
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  for (const std::uint64_t offset : offsets) {
    if (auto error = lock_byte(fd.get(), offset)) return fail(CoreError::io(error));
  }
  return NoteWriteGuard(std::move(fd));
}

}  // namespace vantorel_core::note_write_guard
