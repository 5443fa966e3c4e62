// White-box: drives the watcher's event routing with events that a test cannot make
// the kernel produce on demand (a queue overflow).
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <algorithm>
#include <string>
#include <vector>

#include "watcher/event_router.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace fs = std::filesystem;
using namespace vantorel_storage::watcher;
using vantorel_testing::write_file;

namespace {

// Feeds the router a made-up overflow event on a real folder and checks that it recovers by
// scanning. Notes remembered before the overflow are compared with what is on disk at the flush,
// and folders found by the scan must gain a watch. The tree and coalescer are set up first because
// the router works on both.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool exists(const fs::path& p) {
  std::error_code ec;
  // The error_code overload reports a failure as false instead of throwing.
  return fs::exists(p, ec);
}

}  // namespace

TEST(WatcherEventRouter, QueueOverflowListsEveryNoteAndWatchesNewFolders) {
  vantorel_testing::TempHome home;
  const fs::path vault = home.make_dir("vault");
  write_file(vault / "a.md", "a");
  write_file(vault / "sub/b.md", "b");
  write_file(vault / "vanished.md", "v");
  write_file(vault / ".obsidian/hidden.md", "h");

  auto tree = detail::InotifyTree::open(vault);
  ASSERT_TRUE(tree) << tree.error().message();
  Coalescer coalescer(Clock::now());
  tree->add_tree(vault, fs::path(), [&](const fs::path& rel, const fs::path& abs) {
    // value() throws if the scan hands over a file without a note key, which would fail the test.
    coalescer.remember(detail::note_key(rel).value(), abs);
  });
  detail::EventRouter router(*tree, coalescer, vault);

  // Changes whose events were lost with the overflow.
  fs::remove(vault / "vanished.md");
  write_file(vault / "late/c.md", "c");

  // An overflow belongs to no single watch, hence the descriptor -1 and the empty name.
  router.handle({detail::RawEvent{-1, IN_Q_OVERFLOW, ""}}, Clock::now());
  const VaultChanges batch = coalescer.flush(exists);
  // The scan cannot tell which notes changed, so the untouched a.md and the new late/c.md are both
  // listed as updated.
  EXPECT_EQ(sorted(batch.updated), (std::vector<std::string>{"a.md", "late/c.md", "sub/b.md"}));
  EXPECT_EQ(batch.deleted, (std::vector<std::string>{"vanished.md"}));
  EXPECT_TRUE(batch.inserted.empty());

  // The folder that appeared during the overflow is watched now.
  std::vector<detail::RawEvent> drained;
  // The real events of the removal and the new folder are still queued, as only the made-up one
  // was handled; they are read away first.
  ASSERT_TRUE(tree->read_events(drained));
  write_file(vault / "late/d.md", "d");
  std::vector<detail::RawEvent> events;
  ASSERT_TRUE(tree->read_events(events));
  const bool seen_in_late = std::any_of(events.begin(), events.end(), [&](const detail::RawEvent& e) {
    const detail::WatchedDir* dir = tree->find(e.wd);
    // The event carries only a bare file name, so the folder has to come from its watch
    // descriptor.
    return dir && dir->rel == "late" && e.name == "d.md";
  });
  EXPECT_TRUE(seen_in_late);
}
