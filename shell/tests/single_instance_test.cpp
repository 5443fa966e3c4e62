// Tests of the single running instance and its socket
#include <gtest/gtest.h>

#include <poll.h>

#include "vantorel_lib/single_instance.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_lib::single_instance::acquire;

// It adds nothing to the base. Each test takes its own folder from temp_home_.runtime_dir(), so
// acquire is aimed at the test's folder.
class SingleInstanceTest : public vantorel_testing::TempHomeTest {};

TEST_F(SingleInstanceTest, SecondAcquireAsksTheFirstAndStepsBack) {
  const fs::path folder = temp_home_.runtime_dir();
  bool failed = true;
  // failed starts as true so that the check below proves acquire cleared it on success.
  auto first = acquire(folder, failed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(failed);

  // An empty result with failed still false means the place is taken, which is a different answer
  // from an error.
  auto second = acquire(folder, failed);
  EXPECT_FALSE(second);
  EXPECT_FALSE(failed);
  pollfd waiting{first->listen_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 2000), 1);  // the second launch knocked
  first->accept_one();

  // Only one guard can hold the folder at a time, so the first must go before acquire can succeed
  // again.
  first.reset();
  auto again = acquire(folder, failed);
  EXPECT_TRUE(again);
}

TEST_F(SingleInstanceTest, LeftoverSocketFileIsReplaced) {
  const fs::path folder = temp_home_.runtime_dir();
  vantorel_testing::write_file(folder / "app.vantorel.desktop.sock", "stale");
  bool failed = true;
  auto guard = acquire(folder, failed);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(fs::is_socket(folder / "app.vantorel.desktop.sock"));
}

}  // namespace
