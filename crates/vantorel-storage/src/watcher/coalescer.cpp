// The file watcher's batching: per-path coalescing of note changes until the vault is quiet
#include "coalescer.hpp"

#include <algorithm>
#include <vector>

namespace vantorel_storage::watcher {

namespace {

// Gathers note changes in `pending_`, one entry per relative path, and at flush checks the disk to
// sort them into inserted, updated and deleted. `known_` remembers the notes last taken to exist,
// which lets a change to a whole folder be spread over the notes beneath it. Every notification
// should reach on_event, which restarts the quiet period, while the first record of a batch starts
// its age limit. The caller watches due_at or is_due and then calls flush.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool is_under(std::string_view rel, std::string_view folder_rel) {
  if (folder_rel.empty()) return true;
  // The slash test keeps siblings apart: "ab/x.md" starts with "a" but is not under folder "a".
  return rel.size() > folder_rel.size() && rel.substr(0, folder_rel.size()) == folder_rel &&
         rel[folder_rel.size()] == '/';
}

}  // namespace

bool is_note_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return equals_ascii_nocase(extension, "md") || equals_ascii_nocase(extension, "markdown");
}

void Coalescer::remember(std::string rel, std::filesystem::path abs) { known_[std::move(rel)] = std::move(abs); }

void Coalescer::on_event(Clock::time_point now) { last_event_ = now; }

void Coalescer::record(std::string rel, std::filesystem::path abs, ChangeKind kind, Clock::time_point now) {
  // Only the first change sets the start; moving it with later ones would let a steady stream
  // defer the batch forever.
  if (pending_.empty()) batch_start_ = now;
  pending_.insert_or_assign(std::move(rel), Pending{std::move(abs), kind});
}

void Coalescer::record_under(std::string_view folder_rel, ChangeKind kind, Clock::time_point now) {
  // Collected first: record() may rehash the map being walked.
  std::vector<std::pair<std::string, std::filesystem::path>> hits;
  for (const auto& [rel, abs] : known_) {
    if (is_under(rel, folder_rel)) hits.emplace_back(rel, abs);
  }
  // Notes recorded since the last flush may not be in `known_` yet; the contains test avoids
  // collecting a path twice.
  for (const auto& [rel, entry] : pending_) {
    if (is_under(rel, folder_rel) && !known_.contains(rel)) hits.emplace_back(rel, entry.abs);
  }
  for (auto& [rel, abs] : hits) record(std::move(rel), std::move(abs), kind, now);
}

std::optional<Clock::time_point> Coalescer::due_at() const {
  if (pending_.empty()) return std::nullopt;
  Clock::time_point due = last_event_ + kQuietPeriod;
  // With events every 100 ms from time 0, the quiet deadline keeps sliding, but the batch still
  // falls due at 3000 ms.
  if (batch_start_) due = std::min(due, *batch_start_ + kMaxBatchAge);
  return due;
}

bool Coalescer::is_due(Clock::time_point now) const {
  const auto due = due_at();
  return due && now >= *due;
}

VaultChanges Coalescer::flush(const Exists& exists) {
  VaultChanges batch;
  for (auto& [rel, entry] : pending_) {
    // The disk outranks the recorded kind: a note recorded as Removed that exists again is
    // reported as updated.
    const bool present = exists(entry.abs);
    if (present) {
      known_.insert_or_assign(rel, entry.abs);
    } else {
      known_.erase(rel);
    }
    if (entry.kind == ChangeKind::Created) {
      if (present) batch.inserted.push_back(rel);
    } else {
      (present ? batch.updated : batch.deleted).push_back(rel);
    }
  }
  pending_.clear();
  batch_start_.reset();
  return batch;
}

}  // namespace vantorel_storage::watcher
