#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The live notes that pass a set of filters on their path, tags, times, word and
// backlink counts and star, as the assistant tools' searches and listings ask for them.
namespace vantorel_core::notes {

// Each filter applies when set; an empty text sets none.
struct NoteFilter {
  // Paths below this folder at any depth ("a" keeps "a/b.md", "A/c/d.md"; LIKE ignores
  // the case of ASCII letters). '%', '_' and '\' match themselves.
  std::string folder;
  // Paths that start with this text (LIKE, as for the folder).
  std::string path_prefix;
  // Notes with exactly this tag (byte for byte).
  std::string tag;
  // Inclusive bounds in milliseconds since the Unix epoch.
  std::optional<std::int64_t> updated_since;
  std::optional<std::int64_t> updated_until;
  std::optional<std::int64_t> created_since;
  std::optional<std::int64_t> created_until;
  std::optional<std::int32_t> min_words;
  std::optional<std::int32_t> max_words;
  // At least this many link rows resolve to the note.
  std::optional<std::int32_t> min_links;
  bool starred_only = false;

  // True when at least one filter is set.
  bool any() const;
};

// The order of filtered ids; the path breaks every tie of the time orders.
enum class FilterOrder { Database, Path, UpdatedDesc, UpdatedAsc, CreatedDesc, CreatedAsc };

// Ids of the live notes passing every filter of `filter`, in `order`, after skipping
// `offset` of them, at most `limit` (below 0: no limit).
Result<std::vector<std::string>> filtered_ids(db::Connection& conn, const NoteFilter& filter,
                                              FilterOrder order = FilterOrder::Database, std::int64_t limit = -1,
                                              std::int64_t offset = 0);
Result<std::vector<std::string>> filtered_ids(const db::Pool& pool, const NoteFilter& filter,
                                              FilterOrder order = FilterOrder::Database, std::int64_t limit = -1,
                                              std::int64_t offset = 0);

}  // namespace vantorel_core::notes
