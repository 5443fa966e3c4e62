#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vantorel_storage/channel.hpp"
#include "vantorel_storage/error.hpp"
#include "vantorel_storage/expected.hpp"

namespace vantorel_storage::watcher {

struct RenamePair {
  std::string from;
  std::string to;

  bool operator==(const RenamePair&) const = default;
};

// One batch of changed notes, as vault-relative paths in canonical form (forward
// slashes, NFC). A path occurs at most once per batch; order within a list carries
// no meaning. The watcher never fills `renamed`; the re-indexer does.
struct VaultChanges {
  std::vector<std::string> inserted;
  std::vector<std::string> updated;
  std::vector<std::string> deleted;
  std::vector<RenamePair> renamed;

  bool empty() const { return inserted.empty() && updated.empty() && deleted.empty() && renamed.empty(); }
  bool operator==(const VaultChanges&) const = default;
};

using BatchReceiver = channel::Receiver<VaultChanges>;

// Watches a vault folder for changed Markdown notes outside dot-folders and delivers
// coalesced batches on a channel. Destroying the watcher stops its thread promptly and
// waits for it; changes still pending are discarded and the batch channel closes.
class VaultWatcher {
 public:
  // `root` is the vault folder (absolute). Fails with StorageError::Io when the folder
  // cannot be watched, e.g. because it does not exist.
  static Expected<std::pair<VaultWatcher, BatchReceiver>, StorageError> start(const std::filesystem::path& root);

  VaultWatcher(VaultWatcher&&) noexcept;
  VaultWatcher& operator=(VaultWatcher&&) noexcept;
  VaultWatcher(const VaultWatcher&) = delete;
  VaultWatcher& operator=(const VaultWatcher&) = delete;
  ~VaultWatcher();

 private:
  struct Running;

  explicit VaultWatcher(std::unique_ptr<Running> running);
  void stop();

  std::unique_ptr<Running> running_;
};

}  // namespace vantorel_storage::watcher
