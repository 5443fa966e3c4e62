// Tests of the file watcher on a real folder: writes, renames, deletions, folders, stopping
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "vantorel_storage/watcher.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace fs = std::filesystem;
using vantorel_storage::StorageError;
using vantorel_storage::watcher::BatchReceiver;
using vantorel_storage::watcher::VaultChanges;
using vantorel_storage::watcher::VaultWatcher;
using vantorel_testing::write_file;
using namespace std::chrono_literals;

namespace {

const std::set<std::string> kInserted{"inserted"};
const std::set<std::string> kUpdated{"updated"};
const std::set<std::string> kDeleted{"deleted"};
// A note written into a folder that is being created may be found by the folder
// listing (inserted) or by its own write events (updated); both re-index it.
const std::set<std::string> kAppeared{"inserted", "updated"};

class WatcherTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override { vault_ = temp_home_.make_dir("vault"); }

  void start() {
    auto started = VaultWatcher::start(vault_);
    ASSERT_TRUE(started) << started.error().message();
    watcher_.emplace(std::move(started->first));
    batches_ = std::move(started->second);
  }

  // Receives batches until every expected path's latest list is one of the allowed
  // ones. Batches may split a burst, so the latest list per path is what counts.
  ::testing::AssertionResult expect(const std::map<std::string, std::set<std::string>>& want) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
      bool done = true;
      for (const auto& [path, allowed] : want) {
        const auto it = latest_.find(path);
        done = done && it != latest_.end() && allowed.contains(it->second);
      }
      if (done) return ::testing::AssertionSuccess();
      const auto remaining = deadline - std::chrono::steady_clock::now();
      auto batch = batches_.recv_for(std::max(remaining, std::chrono::steady_clock::duration::zero()));
      if (!batch) return ::testing::AssertionFailure() << "no matching batch; saw " << describe();
      apply(*batch);
    }
  }

  void apply(const VaultChanges& batch) {
    EXPECT_TRUE(batch.renamed.empty());
    for (const auto& p : batch.inserted) latest_[p] = "inserted";
    for (const auto& p : batch.updated) latest_[p] = "updated";
    for (const auto& p : batch.deleted) latest_[p] = "deleted";
  }

  std::set<std::string> seen() const {
    std::set<std::string> paths;
    for (const auto& [path, list] : latest_) paths.insert(path);
    return paths;
  }

  std::string describe() const {
    std::ostringstream out;
    for (const auto& [path, list] : latest_) out << path << "=" << list << " ";
    return out.str();
  }

  fs::path vault_;
  std::optional<VaultWatcher> watcher_;
  BatchReceiver batches_;
  std::map<std::string, std::string> latest_;
};

}  // namespace

TEST_F(WatcherTest, StartFailsWhenTheFolderCannotBeWatched) {
  for (const fs::path& root : {vault_ / "missing", vault_ / "file.md"}) {
    if (root.filename() == "file.md") write_file(root, "x");
    auto started = VaultWatcher::start(root);
    ASSERT_FALSE(started) << root;
    EXPECT_EQ(started.error().kind(), StorageError::Kind::Io);
    EXPECT_EQ(started.error().path(), root);
    EXPECT_EQ(started.error().message().rfind("io error on \"" + root.string() + "\": ", 0), 0u)
        << started.error().message();
  }
}

TEST_F(WatcherTest, ReportsWritesRenamesAndDeletions) {
  write_file(vault_ / "old.md", "existing");
  ASSERT_NO_FATAL_FAILURE(start());

  write_file(vault_ / "a.md", "# A");
  write_file(vault_ / "old.md", "edited");
  EXPECT_TRUE(expect({{"a.md", kUpdated}, {"old.md", kUpdated}}));

  // A rename is the old name removed and the new one created, so the re-indexer can
  // pair them by content.
  latest_.clear();
  fs::rename(vault_ / "a.md", vault_ / "b.md");
  EXPECT_TRUE(expect({{"a.md", kDeleted}, {"b.md", kInserted}}));

  latest_.clear();
  fs::remove(vault_ / "b.md");
  fs::remove(vault_ / "old.md");
  EXPECT_TRUE(expect({{"b.md", kDeleted}, {"old.md", kDeleted}}));
}

TEST_F(WatcherTest, FoldersArrivingAndLeavingReportTheirNotes) {
  write_file(vault_ / "Gone/keep.md", "k");
  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "Proj/x.md", "x");
  write_file(outside / "Proj/sub/y.md", "y");
  write_file(outside / "Proj/sub/image.png", "png");
  ASSERT_NO_FATAL_FAILURE(start());

  fs::rename(outside / "Proj", vault_ / "Projects");
  EXPECT_TRUE(expect({{"Projects/x.md", kInserted}, {"Projects/sub/y.md", kInserted}}));

  // The moved-in folders are watched too.
  latest_.clear();
  write_file(vault_ / "Projects/sub/z.md", "z");
  EXPECT_TRUE(expect({{"Projects/sub/z.md", kUpdated}}));

  latest_.clear();
  fs::rename(vault_ / "Projects", vault_ / "Archive");
  EXPECT_TRUE(expect({{"Projects/x.md", kDeleted},
                      {"Projects/sub/y.md", kDeleted},
                      {"Projects/sub/z.md", kDeleted},
                      {"Archive/x.md", kInserted},
                      {"Archive/sub/y.md", kInserted},
                      {"Archive/sub/z.md", kInserted}}));

  // Moved out of the vault: no event names the notes, the watcher still knows them.
  latest_.clear();
  fs::rename(vault_ / "Archive", outside / "Archive");
  EXPECT_TRUE(expect({{"Archive/x.md", kDeleted}, {"Archive/sub/y.md", kDeleted}, {"Archive/sub/z.md", kDeleted}}));

  latest_.clear();
  fs::remove_all(vault_ / "Gone");
  write_file(vault_ / "Fresh/deep/n.md", "n");  // notes written while the folders appear
  write_file(vault_ / "Fresh/m.md", "m");
  EXPECT_TRUE(expect({{"Gone/keep.md", kDeleted}, {"Fresh/deep/n.md", kAppeared}, {"Fresh/m.md", kAppeared}}));
  EXPECT_EQ(seen(), (std::set<std::string>{"Gone/keep.md", "Fresh/deep/n.md", "Fresh/m.md"}));
}

TEST_F(WatcherTest, ListsOnlyNotesOutsideDotFoldersUnderCanonicalNames) {
  write_file(vault_ / ".trash/old.md", "t");
  ASSERT_NO_FATAL_FAILURE(start());

  write_file(vault_ / ".trash/old.md", "changed");
  write_file(vault_ / ".obsidian/app.md", "{}");
  write_file(vault_ / ".vantorel/state.md", "{}");
  write_file(vault_ / "Notes/.hidden.md", "h");
  write_file(vault_ / "photo.png", "png");
  write_file(vault_ / "notes.txt", "txt");
  write_file(vault_ / "a.md.bak", "bak");
  write_file(vault_ / "bad\xff.md", "not UTF-8");
  fs::create_directory(vault_ / "folder.md");
  write_file(vault_ / "Plan.MD", "p");
  write_file(vault_ / "x.Markdown", "x");
  write_file(vault_ / "Notes/cafe\xCC\x81.md", "decomposed e");  // stored as NFD on disk

  EXPECT_TRUE(expect({{"Plan.MD", kUpdated}, {"x.Markdown", kUpdated}, {"Notes/caf\xC3\xA9.md", kAppeared}}));
  EXPECT_EQ(seen(), (std::set<std::string>{"Plan.MD", "x.Markdown", "Notes/caf\xC3\xA9.md"}));
}

TEST_F(WatcherTest, VaultFolderMovedAwayReportsItsNotesDeleted) {
  write_file(vault_ / "a.md", "a");
  write_file(vault_ / "sub/b.md", "b");
  ASSERT_NO_FATAL_FAILURE(start());
  fs::rename(vault_, temp_home_.root() / "moved-vault");
  EXPECT_TRUE(expect({{"a.md", kDeleted}, {"sub/b.md", kDeleted}}));
}

TEST_F(WatcherTest, StoppingIsPromptAndDropsPendingChanges) {
  ASSERT_NO_FATAL_FAILURE(start());
  write_file(vault_ / "pending.md", "p");
  const auto written = std::chrono::steady_clock::now();
  watcher_.reset();
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_LT(stopped - written, 2s);
  // Nothing was due yet (unless this machine stalled past the quiet period).
  if (stopped - written < 400ms) {
    auto after = batches_.recv_for(1s);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), vantorel_storage::channel::RecvError::Closed);
  }
}

TEST_F(WatcherTest, KeepsRunningWithoutAReceiverAndStopsWhenIdle) {
  ASSERT_NO_FATAL_FAILURE(start());
  { auto gone = std::move(batches_); }
  write_file(vault_ / "a.md", "a");
  std::this_thread::sleep_for(700ms);  // let a batch fall due with nobody to take it
  const auto before = std::chrono::steady_clock::now();
  watcher_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}
