// Tests of the per-note write guard across processes and threads
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vantorel_core/note_write_guard.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_core {
namespace {

namespace fs = std::filesystem;

// Whether another open file description holds the note's byte.
bool held_elsewhere(const fs::path& workspace, const std::string& note) {
  const int fd = ::open((workspace / note_write_guard::kLockFileName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(note_write_guard::lock_offset(note));
  probe.l_len = 1;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

class NoteWriteGuardTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    workspace_ = temp_home_.make_dir("workspace");
  }
  fs::path workspace_;
};

TEST_F(NoteWriteGuardTest, AnotherProcessWaitsForTheNoteButNotForOthers) {
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto guard = NoteWriteGuard::acquire(workspace_, "a.md");
    char byte = guard ? 'y' : 'n';
    (void)::write(to_parent[1], &byte, 1);
    (void)::read(to_child[0], &byte, 1);  // held until the parent says so
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_TRUE(held_elsewhere(workspace_, "a.md"));
  EXPECT_FALSE(held_elsewhere(workspace_, "b.md"));
  EXPECT_TRUE(NoteWriteGuard::acquire(workspace_, "b.md")) << "another note is free meanwhile";

  std::atomic<bool> taken = false;
  std::thread waiter([&] {
    auto guard = NoteWriteGuard::acquire(workspace_, "a.md");
    taken = guard.has_value();
  });
  (void)::write(to_child[1], "x", 1);
  waiter.join();
  EXPECT_TRUE(taken);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

TEST_F(NoteWriteGuardTest, ThreadsOfOneProcessTakeTurns) {
  // Counted with atomics: the guard's lock lives in the kernel, where the thread
  // sanitizer cannot see it order anything; a second thread inside still shows.
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        // Several notes in one acquisition, in another order each time: no deadlock.
        const std::vector<std::string> notes = round % 2 ? std::vector<std::string>{"x.md", "y.md"}
                                                         : std::vector<std::string>{"y.md", "x.md"};
        auto guard = NoteWriteGuard::acquire(workspace_, notes);
        ASSERT_TRUE(guard);
        if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
        inside.fetch_sub(1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
}  // namespace vantorel_core
