#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <tbb/task_group.h>

namespace vantorel_core::indexer::detail {

// Runs `prepare(i)` for i = 0 … count-1 on the TBB workers, at most `window` items ahead
// of the consumer, and hands the results to the calling thread in index order.
//
// The consumer stays on its own thread, outside TBB: a serial stage of a TBB pipeline
// hops from worker to worker and leaves the others spinning while it runs, which costs
// the one thread that cannot be spread (the database writer) both its caches and a
// share of the cores. An item no worker has started yet when the consumer asks for it
// is prepared by the consumer itself, so the order also holds with no workers at all
// (a process limited to one core).
template <typename T>
class OrderedPreparation {
 public:
  OrderedPreparation(std::size_t count, std::size_t window, std::function<T(std::size_t)> prepare)
      : prepare_(std::move(prepare)), window_(window == 0 ? 1 : window), items_(count) {}

  OrderedPreparation(const OrderedPreparation&) = delete;
  OrderedPreparation& operator=(const OrderedPreparation&) = delete;

  // Items not started yet are dropped; running ones finish before the members go.
  ~OrderedPreparation() {
    tasks_.cancel();
    tasks_.wait();
  }

  // The result of item `index`, which must be the next one not taken yet.
  T take(std::size_t index) {
    for (; next_to_start_ < items_.size() && next_to_start_ < index + window_; ++next_to_start_) {
      tasks_.run([this, item = next_to_start_] { run(item); });
    }
    Item& item = items_[index];
    if (!run(index)) {
      std::uint8_t state = item.state.load(std::memory_order_acquire);
      while (state != kReady) {
        item.state.wait(state, std::memory_order_acquire);
        state = item.state.load(std::memory_order_acquire);
      }
    }
    if (item.failure) std::rethrow_exception(item.failure);
    std::unique_ptr<T> result = std::move(item.value);
    return std::move(*result);
  }

 private:
  static constexpr std::uint8_t kWaiting = 0;
  static constexpr std::uint8_t kRunning = 1;
  static constexpr std::uint8_t kReady = 2;

  struct Item {
    std::atomic<std::uint8_t> state = kWaiting;
    std::unique_ptr<T> value;  // apart, so that waiting items take little room
    std::exception_ptr failure;
  };

  // Prepares item `index` unless another thread has claimed it; true when this call did.
  bool run(std::size_t index) {
    Item& item = items_[index];
    std::uint8_t expected = kWaiting;
    if (!item.state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return false;
    try {
      item.value = std::make_unique<T>(prepare_(index));
    } catch (...) {
      item.failure = std::current_exception();
    }
    item.state.store(kReady, std::memory_order_release);
    item.state.notify_one();
    return true;
  }

  std::function<T(std::size_t)> prepare_;
  std::size_t window_;
  std::vector<Item> items_;
  std::size_t next_to_start_ = 0;
  tbb::task_group tasks_;
};

}  // namespace vantorel_core::indexer::detail
