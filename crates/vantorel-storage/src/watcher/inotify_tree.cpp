// File watcher, first step: one inotify watch per vault folder, and reading the raw events
#include "inotify_tree.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <spdlog/spdlog.h>

#include "coalescer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_storage::watcher::detail {

namespace fs = std::filesystem;

namespace {

// Maintains one inotify watch per vault folder and a table, `dirs_`, from watch descriptor to
// folder. open creates the queue and the root watch, add_tree extends the watches over a folder
// tree while reporting the notes in it, and read_events drains the queue into raw events. Those
// carry only a descriptor and a name, so find is needed to turn them into paths. The table has to
// follow the kernel's watches, which is why forget_tree and forget_watch remove entries.
constexpr std::uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                  IN_EXCL_UNLINK;

// Compares whole components, so "ab" is not under "a". A folder counts as under itself, which lets
// forget_tree drop the folder's own watch too.
bool is_under(const fs::path& rel, const fs::path& folder) {
  auto r = rel.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++r) {
    if (r == rel.end() || *r != *f) return false;
  }
  return true;
}

void warn_watch_limit(const fs::path& dir) {
  spdlog::warn(
      "vault watcher cannot watch {}: the inotify watch limit is reached (raise fs.inotify.max_user_watches); "
      "changes in folders left unwatched are not seen",
      error::quoted_path(dir));
}

}  // namespace

Expected<InotifyTree, StorageError> InotifyTree::open(const fs::path& root) {
  // Non-blocking mode is what lets read_events stop at an empty queue instead of hanging.
  vantorel_storage::UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return unexpected(StorageError::io(root, std::error_code(errno, std::system_category())));
  const int wd = inotify_add_watch(fd.get(), root.c_str(), kEvents);
  if (wd < 0) {
    // Saved before the warning is logged, since logging may overwrite errno.
    const int code = errno;
    if (code == ENOSPC) warn_watch_limit(root);
    return unexpected(StorageError::io(root, std::error_code(code, std::system_category())));
  }
  return InotifyTree(std::move(fd), wd, root);
}

InotifyTree::InotifyTree(vantorel_storage::UniqueFd fd, int root_wd, fs::path root)
    : fd_(std::move(fd)), root_wd_(root_wd) {
  dirs_[root_wd] = WatchedDir{std::move(root), fs::path()};
}

// The pointer survives insertions into the table but dangles once its entry is erased.
const WatchedDir* InotifyTree::find(int wd) const {
  const auto it = dirs_.find(wd);
  return it == dirs_.end() ? nullptr : &it->second;
}

void InotifyTree::add_tree(const fs::path& abs, const fs::path& rel, const NoteVisitor& on_note) {
  std::vector<WatchedDir> todo{WatchedDir{abs, rel}};
  bool limit_reported = false;
  while (!todo.empty()) {
    WatchedDir dir = std::move(todo.back());
    todo.pop_back();
    // The watch comes before the listing: a note created in between shows up in both,
    // never in neither.
    const std::uint32_t follow = dir.rel.empty() ? 0 : IN_DONT_FOLLOW;
    // Only the root may be a symbolic link. Adding a folder that is already watched returns its
    // existing descriptor, so a rescan refreshes the entry below instead of duplicating it.
    const int wd = inotify_add_watch(fd_.get(), dir.abs.c_str(), kEvents | follow);
    if (wd >= 0) {
      dirs_[wd] = dir;
    } else if (errno == ENOSPC) {
      // A folder left without a watch is still listed, so its present notes and sub-folders are
      // found; the warning appears once per call.
      if (!limit_reported) warn_watch_limit(dir.abs);
      limit_reported = true;
    } else {
      continue;  // gone already, or not a folder
    }
    std::error_code ec;
    fs::directory_iterator it(dir.abs, fs::directory_options::skip_permission_denied, ec);
    // The error_code forms do not throw: a folder that fails midway ends its own listing, and the
    // walk goes on with the next one.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& child = it->path();
      const std::string name = child.filename().native();
      if (name.empty() || name.front() == '.') continue;
      std::error_code status_ec;
      // is_directory follows links, so the second test is what keeps linked folders, and possible
      // cycles, out of the walk.
      const bool is_dir = it->is_directory(status_ec) && !it->is_symlink(status_ec);
      if (is_dir) {
        if (!unicode::is_valid_utf8(name)) {
          spdlog::warn("vault watcher skipped a folder whose name is not valid UTF-8: {}", error::quoted_path(child));
          continue;
        }
        todo.push_back(WatchedDir{child, dir.rel / name});
      } else if (is_note_name(name)) {
        on_note(dir.rel / name, child);
      }
    }
  }
}

void InotifyTree::forget_tree(const fs::path& rel) {
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    // The root's watch is kept even for an empty `rel`, which matches every folder.
    if (it->first != root_wd_ && is_under(it->second.rel, rel)) {
      // The result is ignored because the kernel may have dropped the watch already, as it does
      // when a folder is deleted.
      inotify_rm_watch(fd_.get(), it->first);
      it = dirs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool InotifyTree::read_events(std::vector<RawEvent>& out) {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An empty queue is the normal way out and counts as success; other errors return false,
      // with events read earlier still in `out`.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (n == 0) return false;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event header;
      std::memcpy(&header, buffer + offset, sizeof header);
      const char* name = buffer + offset + sizeof(inotify_event);
      // The kernel pads names with NUL bytes and `len` includes the padding, so the name ends at
      // the first NUL; events about the watched folder itself have `len` 0 and give an empty name.
      out.push_back(RawEvent{header.wd, header.mask, std::string(name, ::strnlen(name, header.len))});
      offset += static_cast<ssize_t>(sizeof(inotify_event) + header.len);
    }
  }
}

}  // namespace vantorel_storage::watcher::detail
