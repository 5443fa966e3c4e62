#pragma once

#include <filesystem>
#include <vector>

#include "inotify_tree.hpp"
#include "coalescer.hpp"

namespace vantorel_storage::watcher::detail {

// Turns inotify events into pending note changes, keeping the folder watches in step
// with folders that arrive, leave or disappear.
class EventRouter {
 public:
  EventRouter(InotifyTree& tree, Coalescer& coalescer, std::filesystem::path root)
      : tree_(tree), coalescer_(coalescer), root_(std::move(root)) {}

  void handle(const std::vector<RawEvent>& events, Clock::time_point now);

 private:
  void handle_in(const WatchedDir& dir, const RawEvent& event, Clock::time_point now);
  void handle_folder(const std::filesystem::path& rel, const std::filesystem::path& abs, std::uint32_t mask,
                     Clock::time_point now);
  void rescan(Clock::time_point now);
  void record_found(const std::filesystem::path& rel, const std::filesystem::path& abs, ChangeKind kind,
                    Clock::time_point now);

  InotifyTree& tree_;
  Coalescer& coalescer_;
  std::filesystem::path root_;
};

// The canonical key of a note path below the root; none (with a warning) for a name
// that is not valid UTF-8, which could otherwise alias another note.
std::optional<std::string> note_key(const std::filesystem::path& rel);

}  // namespace vantorel_storage::watcher::detail
