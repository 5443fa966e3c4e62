// The watcher bridge: watcher batches → own-write filter → re-index → change event.
#include "vantorel_lib/watcher_bridge.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <boost/asio/post.hpp>

#include "vantorel_core/reindex.hpp"
#include "vantorel_lib/json_writer.hpp"
#include "vantorel_lib/logging.hpp"

namespace vantorel_lib::watcher_bridge {

namespace {

std::shared_ptr<spdlog::logger> log() { return logging::logger("vantorel_lib::watcher_bridge"); }

// The bounded hand-over between the forwarding thread and the reindex task. The task is
// not a parked coroutine: the first batch into an idle queue posts a drain to the
// runtime, which handles batches one at a time until the queue is empty.
class BatchQueue {
 public:
  using Drain = std::function<void()>;

  // Blocks while the queue is full. False once the consumer has ended.
  bool push(VaultChanges batch, const boost::asio::any_io_executor& runtime, const Drain& drain) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return queue_.size() < WATCHER_CHANNEL_CAPACITY || consumer_done_; });
    if (consumer_done_) return false;
    queue_.push_back(std::move(batch));
    if (draining_) return true;
    draining_ = true;
    lock.unlock();
    boost::asio::post(runtime, drain);
    return true;
  }

  // The next batch, or none when the queue is empty (the drain then goes idle).
  std::optional<VaultChanges> take() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      draining_ = false;
      return std::nullopt;
    }
    VaultChanges batch = std::move(queue_.front());
    queue_.pop_front();
    space_.notify_all();
    return batch;
  }

  // The consumer ends: what is queued is dropped and the producer's next push fails.
  void end_consumer() {
    std::lock_guard lock(mutex_);
    consumer_done_ = true;
    queue_.clear();
    space_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable space_;
  std::deque<VaultChanges> queue_;
  bool draining_ = false;
  bool consumer_done_ = false;
};

// What a batch needs of its session, copied under the read lock.
struct SessionCopy {
  std::filesystem::path root;
  vantorel_core::db::Pool pool;
  vantorel_core::indexer::ImageNameMap images;
};

class ReindexTask : public std::enable_shared_from_this<ReindexTask> {
 public:
  ReindexTask(AppHandle& app, state::AppState& state, std::shared_ptr<state::RecentWrites> writes)
      : app_(app), state_(state), writes_(std::move(writes)) {}

  BatchQueue queue;

  void drain() {
    while (auto batch = queue.take()) {
      if (!handle(std::move(*batch))) {
        queue.end_consumer();
        return;
      }
    }
  }

 private:
  // False when the task's session is no longer the open one.
  bool handle(VaultChanges batch) {
    drop_own_writes(*writes_, batch, std::chrono::steady_clock::now());
    if (batch.empty()) return true;

    std::optional<SessionCopy> session = copy_session();
    if (!session) return false;

    auto applied = vantorel_core::indexer::reindex_paths(session->pool, session->root, session->images, batch);
    if (!applied) {
      log()->warn("reindex_paths failed error={:?}", applied.error().message());
      return true;
    }
    {
      std::shared_lock lock(state_.lock);
      if (state_.session && state_.session->recent_writes == writes_) {
        std::unique_lock graph(state_.session->graph_cache->lock);
        state_.session->graph_cache->graph.reset();
      }
    }
    emit_vault_changed(app_, *applied);
    return true;
  }

  std::optional<SessionCopy> copy_session() {
    std::shared_lock lock(state_.lock);
    const auto& session = state_.session;
    if (!session || session->recent_writes != writes_) return std::nullopt;
    SessionCopy copy{session->root, session->pool, {}};
    std::shared_lock images(session->image_names->lock);
    copy.images.insert(session->image_names->names.begin(), session->image_names->names.end());
    return copy;
  }

  AppHandle& app_;
  state::AppState& state_;
  std::shared_ptr<state::RecentWrites> writes_;
};

void write_paths(wire::JsonWriter& out, std::string_view key, const std::vector<std::string>& paths) {
  out.key(key);
  out.begin_array();
  for (const auto& path : paths) out.string(path);
  out.end_array();
}

}  // namespace

void drop_own_writes(state::RecentWrites& writes, VaultChanges& batch, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(writes.lock);
  std::erase_if(writes.paths, [&](const auto& entry) { return now - entry.second >= SELF_WRITE_WINDOW; });
  if (writes.paths.empty()) return;
  auto recorded = [&](const std::string& path) { return writes.paths.contains(path); };
  std::erase_if(batch.inserted, recorded);
  std::erase_if(batch.updated, recorded);
  std::erase_if(batch.deleted, recorded);
  std::erase_if(batch.renamed, [&](const auto& pair) { return recorded(pair.from) || recorded(pair.to); });
}

void emit_vault_changed(AppHandle& app, const VaultChanges& changes) {
  wire::JsonWriter out;
  out.begin_object();
  write_paths(out, "inserted", changes.inserted);
  write_paths(out, "updated", changes.updated);
  write_paths(out, "deleted", changes.deleted);
  out.key("renamed");
  out.begin_array();
  for (const auto& pair : changes.renamed) {
    out.begin_object();
    out.key("from");
    out.string(pair.from);
    out.key("to");
    out.string(pair.to);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  app.emit("vault://changed", out.text());
}

std::optional<VaultWatcher> spawn_vault_watcher(AppHandle& app, state::AppState& state,
                                                const std::filesystem::path& vault_root,
                                                std::shared_ptr<state::RecentWrites> recent_writes) {
  if (!state.runtime) {
    log()->warn("vault watcher failed to start error={:?}", "no runtime to re-index on");
    return std::nullopt;
  }
  auto started = VaultWatcher::start(vault_root);
  if (!started) {
    log()->warn("vault watcher failed to start error={:?}", started.error().message());
    return std::nullopt;
  }
  auto [watcher, batches] = std::move(*started);
  auto task = std::make_shared<ReindexTask>(app, state, std::move(recent_writes));
  std::thread([batches = std::move(batches), task, runtime = state.runtime]() mutable {
    const BatchQueue::Drain drain = [task] { task->drain(); };
    while (auto batch = batches.recv()) {
      if (!task->queue.push(std::move(*batch), runtime, drain)) return;
    }
  }).detach();
  return std::move(watcher);
}

}  // namespace vantorel_lib::watcher_bridge
