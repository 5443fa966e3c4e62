// Tests of the preparation that runs on the workers and hands results over in order
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "ordered_preparation.hpp"

namespace vantorel_core::indexer::detail {
namespace {

// Items finish out of order (later ones faster), yet come out in index order.
std::vector<std::size_t> take_all(std::size_t count, std::size_t window) {
  OrderedPreparation<std::size_t> preparation(count, window, [count](std::size_t i) {
    std::this_thread::sleep_for(std::chrono::microseconds((count - i) % 7 * 50));
    return i * 10;
  });
  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < count; ++i) taken.push_back(preparation.take(i));
  return taken;
}

TEST(OrderedPreparationTest, ResultsComeInIndexOrderWithOrWithoutWorkers) {
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < 200; ++i) expected.push_back(i * 10);

  EXPECT_EQ(take_all(200, 16), expected);
  // An arena with a single slot has no workers: the consumer prepares every item itself
  // instead of waiting for ever.
  tbb::task_arena single(1);
  single.execute([&] { EXPECT_EQ(take_all(200, 16), expected); });
  EXPECT_EQ(take_all(0, 16), std::vector<std::size_t>{});
}

TEST(OrderedPreparationTest, AFailureSurfacesAtItsItemAndTheRestIsDropped) {
  std::atomic<int> prepared = 0;
  {
    OrderedPreparation<int> preparation(1000, 4, [&](std::size_t i) {
      ++prepared;
      if (i == 2) throw std::runtime_error("item 2");
      return static_cast<int>(i);
    });
    EXPECT_EQ(preparation.take(0), 0);
    EXPECT_EQ(preparation.take(1), 1);
    EXPECT_THROW(preparation.take(2), std::runtime_error);
  }
  // Never more than the window ahead of the last item asked for.
  EXPECT_LE(prepared.load(), 7);
}

}  // namespace
}  // namespace vantorel_core::indexer::detail
