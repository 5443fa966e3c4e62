#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The version history of notes: earlier full texts, stored before a text is replaced.
namespace vantorel_core::history {

// No new version while the newest one is younger than this.
inline constexpr std::int64_t kCollapseWindowSecs = 180;
// Versions older than this (30 days) are pruned when a new one is stored.
inline constexpr std::int64_t kMaxAgeSecs = 2'592'000;
// Only this many newest versions of a note stay.
inline constexpr std::int64_t kMaxVersions = 50;

struct VersionInfo {
  std::int64_t id = 0;
  std::int64_t saved_at = 0;  // Unix seconds
  std::int64_t length = 0;    // characters (Unicode scalar values)
  bool operator==(const VersionInfo&) const = default;
};

// Keeps `text` as a version of the note unless the newest version has the same text or
// is younger than the collapse window; after storing, prunes the note's versions by age
// and count. `now_secs` is the caller's clock in Unix seconds.
Result<void> record_snapshot(const db::Pool& pool, std::string_view note_id, std::string_view text,
                             std::int64_t now_secs);

// Keeps the text a restore is about to replace: stored unless the newest version holds
// the same text, however young that version is (the collapse window would otherwise
// lose a text written moments before the restore). Prunes like record_snapshot.
Result<void> record_before_restore(const db::Pool& pool, std::string_view note_id, std::string_view text,
                                   std::int64_t now_secs);

// The note's versions, newest first (saved_at, then id, both descending).
Result<std::vector<VersionInfo>> versions_for_note(const db::Pool& pool, std::string_view note_id);

// The text of a version; none when it does not exist.
Result<std::optional<std::string>> content_by_id(const db::Pool& pool, std::int64_t version_id);

// The text of a version only when it belongs to that note.
Result<std::optional<std::string>> content_for_note(const db::Pool& pool, std::int64_t version_id,
                                                    std::string_view note_id);

}  // namespace vantorel_core::history
