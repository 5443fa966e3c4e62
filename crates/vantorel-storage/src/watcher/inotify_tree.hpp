#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorel_storage/unique_fd.hpp"
#include "vantorel_storage/error.hpp"
#include "vantorel_storage/expected.hpp"

// inotify watches only one folder each: this keeps one watch per folder of the vault
// (dot-folders excluded) and remembers which folder every watch stands for.
namespace vantorel_storage::watcher::detail {

struct WatchedDir {
  std::filesystem::path abs;
  std::filesystem::path rel;  // below the root, as on disk; empty for the root
};

struct RawEvent {
  int wd = -1;
  std::uint32_t mask = 0;
  std::string name;
};

class InotifyTree {
 public:
  // Called for every note file found while adding a folder tree: its path below the
  // root (as on disk) and its absolute path.
  using NoteVisitor = std::function<void(const std::filesystem::path& rel, const std::filesystem::path& abs)>;

  // Opens the notification queue and watches the root itself.
  static Expected<InotifyTree, StorageError> open(const std::filesystem::path& root);

  int fd() const { return fd_.get(); }
  int root_wd() const { return root_wd_; }
  const WatchedDir* find(int wd) const;

  // Watches the folder and every folder below it (not dot-folders, not through
  // symbolic links) and reports the notes already inside.
  void add_tree(const std::filesystem::path& abs, const std::filesystem::path& rel, const NoteVisitor& on_note);
  // Stops watching the folder `rel` and everything below it.
  void forget_tree(const std::filesystem::path& rel);
  // The kernel dropped a watch (its folder is gone).
  void forget_watch(int wd) { dirs_.erase(wd); }

  // Appends every event queued right now; false when the queue cannot be read.
  bool read_events(std::vector<RawEvent>& out);

 private:
  InotifyTree(vantorel_storage::UniqueFd fd, int root_wd, std::filesystem::path root);

  vantorel_storage::UniqueFd fd_;
  int root_wd_;
  std::unordered_map<int, WatchedDir> dirs_;
};

}  // namespace vantorel_storage::watcher::detail
