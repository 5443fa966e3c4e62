// Tests of the index-writer lock across threads and processes
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "vantorel_core/index_lock.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_core {
namespace {

using namespace std::chrono_literals;

class IndexLockTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override {
    vault_ = temp_home_.make_dir("vault");
    // resolve() only works out the folder, so the fixture creates it. The lock file index.lock
    // lives there.
    auto ws = workspace::Workspace::resolve(vault_);
    ASSERT_TRUE(ws);
    dir_ = ws->dir;
    std::filesystem::create_directories(dir_);
  }
  std::filesystem::path vault_;
  std::filesystem::path dir_;
};

TEST_F(IndexLockTest, SecondHolderWaitsUntilTheFirstIsDropped) {
  auto first = IndexLock::acquire(vault_);
  ASSERT_TRUE(first) << first.error().message();
  std::atomic<bool> got{false};
  // The second attempt runs on its own thread because acquire blocks, and the flag is set only
  // once it has returned.
  auto second = std::async(std::launch::async, [&] {
    auto lock = IndexLock::acquire(vault_);
    got = true;
    return lock.has_value();
  });
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(got) << "the lock is not re-entrant and not shared";
  { auto released = std::move(*first); }
  // The bounded wait reports a lock that was not passed on as a failed check at this point.
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(second.get());
}

TEST_F(IndexLockTest, WaitsForAnotherProcessUntilItDies) {
  // The child reports through this pipe that it holds the lock. Without that signal the waiter
  // could get the lock before the child does.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The path is built before the fork, since building it may allocate memory, which the child must
  // not do.
  const auto file = dir_ / "index.lock";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls in the child.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    // Keeps the child alive with its descriptor open, and so the lock held, until it is killed.
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::atomic<bool> got{false};
  auto waiter = std::async(std::launch::async, [&] {
    auto lock = IndexLock::acquire(vault_);
    got = true;
    return lock.has_value();
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(got);
  // SIGKILL leaves the child no chance to unlock. The kernel drops the flock lock when the
  // process's descriptor is closed at its death, and this is what the waiter relies on.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  close(ready[0]);
  close(ready[1]);
}

TEST_F(IndexLockTest, EmptiesTheFileAndCreatesItReadableByAll) {
  vantorel_testing::write_file(dir_ / "index.lock", "left by someone");
  // With a zero umask the file gets exactly the permission bits that acquire asks for, so the test
  // can compare them.
  const mode_t old_mask = umask(0);
  {
    auto lock = IndexLock::acquire(vault_);
    ASSERT_TRUE(lock);
  }
  // An existing file keeps its permissions, so it has to be gone for the next acquire to create
  // it.
  std::filesystem::remove(dir_ / "index.lock");
  {
    auto lock = IndexLock::acquire(vault_);
    ASSERT_TRUE(lock);
  }
  // The umask belongs to the whole process, so it is restored before the checks that could end the
  // test early.
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "index.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  vantorel_testing::write_file(dir_ / "index.lock", "again");
  {
    auto lock = IndexLock::acquire(vault_);
    ASSERT_TRUE(lock);
    // The size is read while the lock is held: taking it must already have removed the earlier
    // text.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "index.lock"), 0u);
  }
}

TEST_F(IndexLockTest, FailsWithoutWorkspaceFolderAndNeverFollowsALink) {
  std::filesystem::remove_all(dir_);
  auto missing = IndexLock::acquire(vault_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Io);
  // A failed acquire must not create the workspace folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir_));

  std::filesystem::create_directories(dir_);
  const auto target = temp_home_.root() / "elsewhere";
  vantorel_testing::write_file(target, "keep me");
  // Taking the lock empties its file, so following this link would wipe the target. The unchanged
  // "keep me" shows that the link was refused before anything was cut.
  std::filesystem::create_symlink(target, dir_ / "index.lock");
  auto linked = IndexLock::acquire(vault_);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind(), CoreError::Kind::Io);
  EXPECT_EQ(vantorel_testing::read_file(target), "keep me");
}

}  // namespace
}  // namespace vantorel_core
