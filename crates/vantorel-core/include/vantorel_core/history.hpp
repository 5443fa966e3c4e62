#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// What one writer (the page of a window, or one MCP server) last wrote to each note, so
// that a text written in between by someone else is recognised as theirs. Keyed by the
// note's vault-relative NFC path.
class WriterRecord {
 public:
  // True when `text` (a body as notes are compared: LF line ends, no byte-order mark)
  // is what this writer last wrote at the path; false when it has not written there.
  bool wrote_last(std::string_view note_path, std::string_view text) const;
  // Records a text written at the path, in any line-ending form.
  void remember(std::string_view note_path, std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::array<unsigned char, 32>> digests_;
};

// Keeps the text a write at `note_path` is about to replace. A text this writer wrote
// itself follows record_snapshot (one version per collapse window); a text written by
// anyone else (another process, another writer of this one, an editor) is stored
// however young the newest version is, so that no acknowledged text vanishes unseen.
Result<void> record_replaced(const db::Pool& pool, std::string_view note_id, std::string_view text,
                             std::int64_t now_secs, const WriterRecord& writer, std::string_view note_path);

// The note's versions, newest first (saved_at, then id, both descending).
Result<std::vector<VersionInfo>> versions_for_note(const db::Pool& pool, std::string_view note_id);

// The text of a version; none when it does not exist.
Result<std::optional<std::string>> content_by_id(const db::Pool& pool, std::int64_t version_id);

// The text of a version only when it belongs to that note.
Result<std::optional<std::string>> content_for_note(const db::Pool& pool, std::int64_t version_id,
                                                    std::string_view note_id);

}  // namespace vantorel_core::history
