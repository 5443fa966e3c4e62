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
std::error_code lock_byte(int fd, std::uint64_t offset, bool exclusive) {
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &range) == 0) return {};
    if (errno != EINTR) return last_error();
  }
}

struct Wanted {
  std::uint64_t offset;
  bool exclusive;
};

// Every folder above a note, shared: "a/b/n.md" gives "a" and "a/b".
void add_folders_above(std::vector<Wanted>& wanted, std::string_view nfc_path) {
  for (std::size_t slash = nfc_path.find('/'); slash != std::string_view::npos; slash = nfc_path.find('/', slash + 1)) {
    if (slash > 0) wanted.push_back({folder_lock_offset(nfc_path.substr(0, slash)), false});
  }
}

}  // namespace

std::uint64_t folder_lock_offset(std::string_view nfc_folder) {
  // No note path begins with "/": a folder's byte is never the byte of a note's path.
  return lock_offset("/" + std::string(nfc_folder));
}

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
                                               std::span<const std::string> nfc_paths,
                                               std::span<const std::string> nfc_folders) {
  const auto file = workspace_dir / kLockFileName;
  vantorel_storage::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) return fail(CoreError::io(last_error()));
  std::vector<Wanted> wanted;
  for (const auto& path : nfc_paths) {
    wanted.push_back({lock_offset(path), true});
    add_folders_above(wanted, path);
  }
  for (const auto& folder : nfc_folders) {
    if (folder.empty()) continue;
    wanted.push_back({folder_lock_offset(folder), true});
    add_folders_above(wanted, folder);
  }
  // Ascending offsets, an exclusive wish first among equals; then one lock per byte.
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.exclusive > b.exclusive;
  });
  wanted.erase(std::unique(wanted.begin(), wanted.end(),
                           [](const Wanted& a, const Wanted& b) { return a.offset == b.offset; }),
               wanted.end());
  for (const Wanted& byte : wanted) {
    if (auto error = lock_byte(fd.get(), byte.offset, byte.exclusive)) return fail(CoreError::io(error));
  }
  return NoteWriteGuard(std::move(fd));
}

}  // namespace vantorel_core::note_write_guard
