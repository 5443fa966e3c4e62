#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "vantorel_storage/expected.hpp"

// An unbounded channel between two threads: one Sender, one Receiver. Dropping the
// sender closes the channel (the receiver drains what is queued, then sees Closed);
// dropping the receiver makes every later send fail and frees what was queued.
namespace vantorel_storage::channel {

enum class RecvError { Timeout, Closed };

namespace detail {

template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable readable;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Queues the value; false (and the value is dropped) once the receiver is gone.
  bool send(T value) {
    if (!shared_) return false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->readable.notify_one();
    return true;
  }

  // Closes the channel early; the destructor does the same.
  void close() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->sender_alive = false;
    }
    shared_->readable.notify_all();
    shared_.reset();
  }

 private:
  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Blocks until a value arrives; none once the channel is closed and drained.
  std::optional<T> recv() {
    if (!shared_) return std::nullopt;
    std::unique_lock lock(shared_->mutex);
    shared_->readable.wait(lock, [&] { return !shared_->queue.empty() || !shared_->sender_alive; });
    return take(lock);
  }

  // Blocks at most `timeout` for a value.
  template <class Rep, class Period>
  Expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!shared_) return unexpected(RecvError::Closed);
    std::unique_lock lock(shared_->mutex);
    const bool ready = shared_->readable.wait_for(
        lock, timeout, [&] { return !shared_->queue.empty() || !shared_->sender_alive; });
    if (!ready) return unexpected(RecvError::Timeout);
    if (auto value = take(lock)) return std::move(*value);
    return unexpected(RecvError::Closed);
  }

  // Never blocks: Timeout means "nothing queued right now".
  Expected<T, RecvError> try_recv() { return recv_for(std::chrono::milliseconds(0)); }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (shared_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(shared_->queue.front()));
    shared_->queue.pop_front();
    return value;
  }

  void release() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      dropped.swap(shared_->queue);
    }
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto shared = std::make_shared<detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace vantorel_storage::channel
