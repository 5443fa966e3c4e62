// Tests of the watcher's batching rules, driven step by step with a fake clock
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "watcher/coalescer.hpp"

namespace watcher = vantorel_storage::watcher;
using watcher::ChangeKind;
using watcher::Clock;
using watcher::Coalescer;
using std::chrono::milliseconds;

namespace {

// Drives the coalescer with hand-made time points, so no test sleeps or touches a disk. Events
// move the quiet period, records add pending notes, and flush sorts them into lists by asking a
// supplied function which paths exist. The cases cover the choice of list, the two time limits,
// folder-wide changes and the file names that count as notes.
const Clock::time_point t0{};

// Takes a copy so that batches can be compared without relying on the order inside a list.
std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Existence as a fixed set of absolute paths.
Coalescer::Exists existing(std::set<std::string> paths) {
  // The lambda owns the set, so the function stays usable after the argument is gone.
  return [paths = std::move(paths)](const std::filesystem::path& p) { return paths.contains(p.string()); };
}

}  // namespace

// Only the last kind counts. An existing note is inserted if that kind is Created and updated
// otherwise; a missing one is deleted, unless the last kind is Created, when it is left out. So
// Created then Removed still reports a deletion, and Created then Modified reports an update.
TEST(WatcherCoalescer, LastKindWinsAndExistenceDecidesTheList) {
  struct Case {
    std::vector<ChangeKind> kinds;
    bool exists;
    const char* list;  // "inserted", "updated", "deleted" or "" for not listed
  };
  const std::vector<Case> cases = {
      {{ChangeKind::Created, ChangeKind::Removed}, false, "deleted"},
      {{ChangeKind::Removed, ChangeKind::Created}, true, "inserted"},
      {{ChangeKind::Removed}, true, "updated"},
      {{ChangeKind::Created}, false, ""},
      {{ChangeKind::Modified, ChangeKind::Removed}, false, "deleted"},
      {{ChangeKind::Created, ChangeKind::Modified}, true, "updated"},
      {{ChangeKind::Modified}, false, "deleted"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Coalescer coalescer(t0);
    for (ChangeKind kind : cases[i].kinds) coalescer.record("n.md", "/v/n.md", kind, t0);
    // flush does not ask whether the batch is due; the caller checks that.
    const auto batch = coalescer.flush(existing(cases[i].exists ? std::set<std::string>{"/v/n.md"} : std::set<std::string>{}));
    const std::string list = cases[i].list;
    EXPECT_EQ(batch.inserted.size(), list == "inserted" ? 1u : 0u) << "case " << i;
    EXPECT_EQ(batch.updated.size(), list == "updated" ? 1u : 0u) << "case " << i;
    EXPECT_EQ(batch.deleted.size(), list == "deleted" ? 1u : 0u) << "case " << i;
    EXPECT_TRUE(batch.renamed.empty());
  }
}

TEST(WatcherCoalescer, FlushesAfterQuietPeriodAndEmptiesThePendingSet) {
  Coalescer coalescer(t0);
  EXPECT_FALSE(coalescer.due_at().has_value());
  coalescer.on_event(t0);
  coalescer.record("a.md", "/v/a.md", ChangeKind::Modified, t0);
  coalescer.on_event(t0 + milliseconds(100));
  coalescer.record("b.md", "/v/b.md", ChangeKind::Modified, t0 + milliseconds(100));
  // The quiet period runs from the last event, not the first: 100 ms + 500 ms = 600 ms, so 599 is
  // still too early.
  EXPECT_FALSE(coalescer.is_due(t0 + milliseconds(599)));
  EXPECT_TRUE(coalescer.is_due(t0 + milliseconds(600)));

  const auto batch = coalescer.flush(existing({"/v/a.md", "/v/b.md"}));
  EXPECT_EQ(sorted(batch.updated), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_FALSE(coalescer.has_pending());
  EXPECT_FALSE(coalescer.due_at().has_value());
  // No path exists for this call, so a note left pending would show up as deleted.
  EXPECT_TRUE(coalescer.flush(existing({})).empty());
}

TEST(WatcherCoalescer, IgnoredEventsPostponeTheFlushWithoutStartingABatch) {
  Coalescer coalescer(t0);
  coalescer.on_event(t0);  // e.g. a change to photo.png
  EXPECT_FALSE(coalescer.has_pending());
  coalescer.record("a.md", "/v/a.md", ChangeKind::Modified, t0);
  coalescer.on_event(t0 + milliseconds(400));  // another ignored path
  // Counting from the recorded change alone, the batch would be due at 500 ms; the ignored event
  // at 400 ms moves that to 900 ms.
  EXPECT_FALSE(coalescer.is_due(t0 + milliseconds(500)));
  EXPECT_TRUE(coalescer.is_due(t0 + milliseconds(900)));
}

TEST(WatcherCoalescer, SteadyStreamIsCutAtTheAgeCap) {
  Coalescer coalescer(t0);
  // Equal to t0 until a batch falls due, so a cap that is never reached fails the check after the
  // loop.
  Clock::time_point first_due{};
  // Events come every 10 ms, so the quiet period never passes and only the age cap can end the
  // batch. The 500 steps reach 4990 ms, which must stay beyond the cap.
  for (int step = 0; step < 500; ++step) {
    const auto now = t0 + milliseconds(10 * step);
    coalescer.on_event(now);
    coalescer.record("busy.md", "/v/busy.md", ChangeKind::Modified, now);
    if (coalescer.is_due(now)) {
      first_due = now;
      break;
    }
  }
  EXPECT_EQ(first_due, t0 + watcher::kMaxBatchAge);
  // The next batch starts its own clock.
  coalescer.flush(existing({"/v/busy.md"}));
  const auto later = first_due + milliseconds(10);
  coalescer.on_event(later);
  coalescer.record("busy.md", "/v/busy.md", ChangeKind::Modified, later);
  // Had the old start time survived the flush, the age cap would make this batch due at once.
  EXPECT_EQ(coalescer.due_at(), later + watcher::kQuietPeriod);
}

TEST(WatcherCoalescer, FolderRemovalListsKnownAndPendingNotesUnderIt) {
  Coalescer coalescer(t0);
  coalescer.remember("Work/a.md", "/v/Work/a.md");
  coalescer.remember("Work/sub/b.md", "/v/Work/sub/b.md");
  // Shares the text "Work" but not the folder. It still exists at the flush, so a plain prefix
  // match would list it as updated.
  coalescer.remember("Workshop/c.md", "/v/Workshop/c.md");
  // Not remembered beforehand, so the folder removal has to find it among the pending changes.
  coalescer.record("Work/new.md", "/v/Work/new.md", ChangeKind::Created, t0);

  coalescer.record_under("Work", ChangeKind::Removed, t0);
  auto batch = coalescer.flush(existing({"/v/Workshop/c.md"}));
  EXPECT_EQ(sorted(batch.deleted), (std::vector<std::string>{"Work/a.md", "Work/new.md", "Work/sub/b.md"}));
  EXPECT_TRUE(batch.inserted.empty());
  EXPECT_TRUE(batch.updated.empty());

  // Notes reported deleted are forgotten; notes that appeared since are known.
  coalescer.record("Other/d.md", "/v/Other/d.md", ChangeKind::Created, t0);
  coalescer.flush(existing({"/v/Other/d.md", "/v/Workshop/c.md"}));
  // An empty folder name stands for the whole vault. Notes under Work that were not forgotten
  // would come out as deleted here, since they do not exist.
  coalescer.record_under("", ChangeKind::Modified, t0);
  batch = coalescer.flush(existing({"/v/Other/d.md", "/v/Workshop/c.md"}));
  EXPECT_EQ(sorted(batch.updated), (std::vector<std::string>{"Other/d.md", "Workshop/c.md"}));
  EXPECT_TRUE(batch.deleted.empty());
}

// The last extension decides, in any letter case, and a name that starts with a dot is refused
// even when it ends in .md.
TEST(WatcherCoalescer, RecognisesNoteNames) {
  for (const char* name : {"a.md", "Plan.MD", "x.Markdown", "a.b.md", "日本語.md"}) {
    EXPECT_TRUE(watcher::is_note_name(name)) << name;
  }
  for (const char* name : {".hidden.md", ".md", "photo.png", "notes.txt", "a.md.bak", "md", "a.", "", "readme"}) {
    EXPECT_FALSE(watcher::is_note_name(name)) << name;
  }
}
