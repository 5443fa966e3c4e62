#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The read side of the note index shared by the commands (rows, backlinks, counts,
// paths, tags) and the purge of a trashed note's dependent rows.
namespace vantorel_core::notes {

// A live note's id and vault-relative path.
struct NotePath {
  std::string id;
  std::string path;
  bool operator==(const NotePath&) const = default;
};

// The summary of one live note. NULL columns read as empty text or 0.
struct NoteRow {
  std::string id;
  std::string path;
  std::string title;
  std::string excerpt;
  std::vector<std::string> tags;  // ascending
  std::int64_t updated_at = 0;    // ms
  std::int64_t created_at = 0;    // ms
  std::int32_t word_count = 0;
  std::int32_t backlink_count = 0;
  std::optional<std::string> cover_url;
  bool starred = false;
  bool operator==(const NoteRow&) const = default;
};

// The orders of `list`; the path breaks every tie.
enum class SortOrder {
  UpdatedDesc = 0,    // newest change first
  CreatedDesc = 1,    // newest creation first
  TitleAsc = 2,       // title A to Z, ignoring ASCII case
  WordCountDesc = 3,  // longest first
};

// (id, path, title) of a live note.
struct PathEntry {
  std::string id;
  std::string path;
  std::string title;
  bool operator==(const PathEntry&) const = default;
};

// A tag and the number of live notes that carry it.
struct TagCount {
  std::string tag;
  std::int64_t count = 0;
  bool operator==(const TagCount&) const = default;
};

// The live note with this id, if any.
Result<std::optional<NotePath>> path_of(const db::Pool& pool, std::string_view note_id);

// Live notes in the given order; a limit of 0 or below means no limit.
Result<std::vector<NoteRow>> list(const db::Pool& pool, SortOrder order, std::int64_t limit, std::int64_t offset);

// Live notes that carry every one of the tags, in the given order, completed like the
// rows of `list`. Tags compare as SQLite's NOCASE collation does (ASCII letters in
// either case): a caller with a finer rule narrows with this and then applies its own.
Result<std::vector<NoteRow>> list_tagged(const db::Pool& pool, SortOrder order, std::span<const std::string> tags);

// Rows of the live notes among the ids, in the database's order; an id given twice
// gives one row. No ids: no statement. Ids go in statements of at most 900.
Result<std::vector<NoteRow>> rows_by_ids(const db::Pool& pool, std::span<const std::string> note_ids);
Result<std::vector<NoteRow>> rows_by_ids(db::Connection& conn, std::span<const std::string> note_ids);
// The same rows without their tags and backlink counts, for callers that complete
// only some of them with `hydrate`.
Result<std::vector<NoteRow>> bare_rows_by_ids(db::Connection& conn, std::span<const std::string> note_ids);

// Completes rows read by the row query with their tags and backlink counts, keeping
// their order.
Result<std::vector<NoteRow>> hydrate(const db::Pool& pool, std::vector<NoteRow> rows);
Result<std::vector<NoteRow>> hydrate(db::Connection& conn, std::vector<NoteRow> rows);

// Live notes that link to the note (wikilinks and embeds), most recently changed
// first. Their backlink_count is 0 and starred false: neither is computed here.
Result<std::vector<NoteRow>> backlinks_of(const db::Pool& pool, std::string_view note_id);

Result<std::int64_t> count_live(const db::Pool& pool);

// Every live note's (id, path, title), by path.
Result<std::vector<PathEntry>> all_paths(const db::Pool& pool);
Result<std::vector<PathEntry>> all_paths(db::Connection& conn);

// A tag row of a live note.
struct NoteTag {
  std::string tag;
  std::string note_id;
  bool operator==(const NoteTag&) const = default;
};

// Every tag row of the live notes, in the database's order.
Result<std::vector<NoteTag>> live_note_tags(const db::Pool& pool);

// Every tag of a live note with its number of live notes, most used first, ties by
// tag ignoring ASCII case. Tags that differ in case are separate entries.
Result<std::vector<TagCount>> tag_counts(const db::Pool& pool);

// Deletes the dependent rows of a note about to be purged: its own links, tags,
// chunks (live and retired), history, full-text row and full-text number. Links of
// other notes that resolved to it become unresolved again (their text is still written
// in those notes). The note row itself stays for the caller to delete.
Result<void> purge_satellite(const db::Pool& pool, std::string_view note_id);

// The same for every trashed note at once.
Result<void> purge_satellite_trashed(const db::Pool& pool);

}  // namespace vantorel_core::notes
