// File watcher, second step: raw inotify events become pending note changes for the coalescer
#include "event_router.hpp"

#include <sys/inotify.h>

#include <spdlog/spdlog.h>

#include "vantorel_storage/path.hpp"

namespace vantorel_storage::watcher::detail {

namespace fs = std::filesystem;

std::optional<std::string> note_key(const fs::path& rel) {
  auto key = path::rel_to_posix_checked(rel);
  if (!key) spdlog::warn("vault watcher skipped a note whose name is not valid UTF-8: {}", error::quoted_path(rel));
  return key;
}

void EventRouter::handle(const std::vector<RawEvent>& events, Clock::time_point now) {
  bool overflowed = false;
  for (const RawEvent& event : events) {
    coalescer_.on_event(now);
    if (event.mask & IN_Q_OVERFLOW) {
      overflowed = true;
    } else if (event.mask & IN_IGNORED) {
      tree_.forget_watch(event.wd);
    } else if (const WatchedDir* dir = tree_.find(event.wd)) {
      handle_in(*dir, event, now);
    }
  }
  if (overflowed) rescan(now);
}

void EventRouter::handle_in(const WatchedDir& dir, const RawEvent& event, Clock::time_point now) {
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // A sub-folder's own removal arrives through its parent's event as well; the
    // root's takes every note it held away from the vault path.
    if (event.wd == tree_.root_wd()) {
      spdlog::warn("vault watcher: the vault folder {} was moved or deleted", error::quoted_path(root_));
      coalescer_.record_under("", ChangeKind::Removed, now);
    }
    return;
  }
  if (event.name.empty() || event.name.front() == '.') return;
  const fs::path rel = dir.rel / event.name;
  const fs::path abs = dir.abs / event.name;
  if (event.mask & IN_ISDIR) {
    handle_folder(rel, abs, event.mask, now);
    return;
  }
  if (!is_note_name(event.name)) return;
  ChangeKind kind;
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
    kind = ChangeKind::Created;
  } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
    // A rename is a removal of the old name and a creation of the new one, so the
    // re-indexer can recognise the move by content and keep the note's id.
    kind = ChangeKind::Removed;
  } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
    kind = ChangeKind::Modified;
  } else {
    return;
  }
  // A name that is not valid UTF-8 is reported once, when it appears.
  auto key = kind == ChangeKind::Created ? note_key(rel) : path::rel_to_posix_checked(rel);
  if (key) coalescer_.record(std::move(*key), abs, kind, now);
}

// inotify says nothing about the notes inside a folder that arrives or leaves as a
// whole, so they are listed here.
void EventRouter::handle_folder(const fs::path& rel, const fs::path& abs, std::uint32_t mask, Clock::time_point now) {
  if (mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (auto key = path::rel_to_posix_checked(rel)) coalescer_.record_under(*key, ChangeKind::Removed, now);
    tree_.forget_tree(rel);
  }
  if (mask & (IN_CREATE | IN_MOVED_TO)) {
    tree_.add_tree(abs, rel, [&](const fs::path& note_rel, const fs::path& note_abs) {
      record_found(note_rel, note_abs, ChangeKind::Created, now);
    });
  }
}

// Events were lost: every note is listed again (existence at flush tells updated from
// deleted) and folders that appeared meanwhile get their watches.
void EventRouter::rescan(Clock::time_point now) {
  spdlog::warn("vault watcher: the inotify event queue overflowed; rescanning {}", error::quoted_path(root_));
  coalescer_.record_under("", ChangeKind::Modified, now);
  tree_.add_tree(root_, fs::path(), [&](const fs::path& note_rel, const fs::path& note_abs) {
    record_found(note_rel, note_abs, ChangeKind::Modified, now);
  });
}

void EventRouter::record_found(const fs::path& rel, const fs::path& abs, ChangeKind kind, Clock::time_point now) {
  if (auto key = note_key(rel)) coalescer_.record(std::move(*key), abs, kind, now);
}

}  // namespace vantorel_storage::watcher::detail
