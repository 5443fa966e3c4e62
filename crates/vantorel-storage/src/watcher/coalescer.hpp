#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vantorel_storage/watcher.hpp"

// The watcher's batching rules, apart from any notification source or clock so that
// they can be driven step by step: bursts of changes coalesce per path (last kind
// wins) until the vault has been quiet for 500 ms or the batch is 3 s old; existence
// is tested once per path, at flush.
namespace vantorel_storage::watcher {

enum class ChangeKind { Created, Modified, Removed };

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kQuietPeriod{500};
inline constexpr std::chrono::milliseconds kMaxBatchAge{3000};

class Coalescer {
 public:
  using Exists = std::function<bool(const std::filesystem::path&)>;

  explicit Coalescer(Clock::time_point now) : last_event_(now) {}

  // A note that exists when watching starts: if its folder later disappears as a whole
  // (deleted or moved out), the note is reported as deleted.
  void remember(std::string rel, std::filesystem::path abs);
  // Any notification arrived, whether or not it concerned a note.
  void on_event(Clock::time_point now);
  // A change to one note; replaces the kind pending for that path.
  void record(std::string rel, std::filesystem::path abs, ChangeKind kind, Clock::time_point now);
  // Every note known or pending under the folder `folder_rel` ("" = the whole vault).
  void record_under(std::string_view folder_rel, ChangeKind kind, Clock::time_point now);

  bool has_pending() const { return !pending_.empty(); }
  // When the pending batch falls due; none while nothing is pending.
  std::optional<Clock::time_point> due_at() const;
  bool is_due(Clock::time_point now) const;
  // Turns the pending changes into a batch (possibly empty) and starts afresh.
  VaultChanges flush(const Exists& exists);

 private:
  struct Pending {
    std::filesystem::path abs;
    ChangeKind kind;
  };

  std::unordered_map<std::string, Pending> pending_;
  std::unordered_map<std::string, std::filesystem::path> known_;
  Clock::time_point last_event_;
  std::optional<Clock::time_point> batch_start_;
};

// Whether a file name is a note's: ".md" or ".markdown" in any ASCII letter case, and
// not a hidden name.
bool is_note_name(std::string_view name);

}  // namespace vantorel_storage::watcher
