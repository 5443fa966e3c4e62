#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/graph.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_storage/watcher.hpp"

// Everything that belongs to the one open vault, as far as the commands read it.
namespace vantorel_lib::state {

// The application's own recent writes, so the watcher can drop their echoes: vault-
// relative path as the writer passed it → monotonic instant of the last write.
struct RecentWrites {
  std::mutex lock;  // held for one insertion or one scan, never across a wait
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> paths;
};

// Lower-cased image file name → vault-relative path of that image.
struct ImageNames {
  std::shared_mutex lock;
  std::map<std::string, std::string> names;
};

// The last link graph built and the monotonic instant it was built at; served for a
// few seconds, dropped after every change batch.
struct GraphCache {
  std::shared_mutex lock;
  std::optional<vantorel_core::graph::GraphData> graph;
  std::chrono::steady_clock::time_point built;  // meaningful while `graph` holds one
};

// A running background task that can be told to end. Aborting twice is harmless.
class AbortHandle {
 public:
  virtual ~AbortHandle() = default;
  virtual void abort() = 0;
};

struct VaultSession {
  VaultSession(std::filesystem::path root_path, std::filesystem::path workspace, vantorel_core::db::Pool db)
      : root(std::move(root_path)), workspace_dir(std::move(workspace)), pool(std::move(db)) {}
  VaultSession(const VaultSession&) = delete;
  VaultSession& operator=(const VaultSession&) = delete;

  // The sync task goes first, then the watcher (which winds its bridge down). The pool
  // is not closed here: whoever takes the session out closes it first.
  ~VaultSession() {
    if (state_sync) state_sync->abort();
    watcher.reset();
  }

  std::filesystem::path root;           // the vault folder as opened (canonical)
  std::filesystem::path workspace_dir;  // its workspace folder in the application data
  vantorel_core::db::Pool pool;
  std::shared_ptr<ImageNames> image_names = std::make_shared<ImageNames>();
  std::optional<vantorel_storage::watcher::VaultWatcher> watcher;  // none until started, or when it failed
  // Also the session's identity for its watcher bridge: a new opening, even of the same
  // vault, has a map of its own.
  std::shared_ptr<RecentWrites> recent_writes = std::make_shared<RecentWrites>();
  std::shared_ptr<GraphCache> graph_cache = std::make_shared<GraphCache>();
  // Note centroids of related notes and the semantic map; rebuilt when the vectors change.
  std::shared_ptr<vantorel_core::embed_index::CentroidCache> centroids =
      std::make_shared<vantorel_core::embed_index::CentroidCache>();
  // What the page last saved to each note: a text it did not write is always kept as a version.
  std::shared_ptr<vantorel_core::history::WriterRecord> page_texts =
      std::make_shared<vantorel_core::history::WriterRecord>();
  std::shared_ptr<AbortHandle> state_sync;  // the lock-state sync task, once started
  bool has_obsidian = false;  // an ".obsidian" folder was there when the vault opened
};

}  // namespace vantorel_lib::state
