#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_lib/app_state.hpp"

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

struct VaultSession {
  VaultSession(std::filesystem::path root_path, std::filesystem::path workspace, vantorel_core::db::Pool db)
      : root(std::move(root_path)), workspace_dir(std::move(workspace)), pool(std::move(db)) {}

  std::filesystem::path root;
  std::filesystem::path workspace_dir;
  vantorel_core::db::Pool pool;
  std::shared_ptr<RecentWrites> recent_writes = std::make_shared<RecentWrites>();
  std::shared_ptr<ImageNames> image_names = std::make_shared<ImageNames>();

  // Read by the search and settings commands (related notes, the map, the Obsidian offer).
  bool has_obsidian = false;  // an ".obsidian" folder was there when the vault opened
  std::shared_ptr<vantorel_core::embed_index::CentroidCache> centroids =
      std::make_shared<vantorel_core::embed_index::CentroidCache>();
};

}  // namespace vantorel_lib::state
