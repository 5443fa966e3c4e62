// The filtered note listing of notes_filter.hpp: one statement built from the filters
// that are set, every value bound as a parameter.
#include "vantorel_core/notes_filter.hpp"

#include <string_view>

#include "query_support.hpp"
#include "escape_like.hpp"
#include "like_prefix_ranges.hpp"

namespace vantorel_core::notes {

namespace {

namespace qs = query_support;

std::string_view order_clause(FilterOrder order) {
  switch (order) {
    case FilterOrder::Database:
      break;
    case FilterOrder::Path:
      return " ORDER BY n.path";
    case FilterOrder::UpdatedDesc:
      return " ORDER BY n.updated_at DESC, n.path";
    case FilterOrder::UpdatedAsc:
      return " ORDER BY n.updated_at ASC, n.path";
    case FilterOrder::CreatedDesc:
      return " ORDER BY n.created_at DESC, n.path";
    case FilterOrder::CreatedAsc:
      return " ORDER BY n.created_at ASC, n.path";
  }
  return "";
}

}  // namespace

bool NoteFilter::any() const {
  return !folder.empty() || !path_prefix.empty() || !tag.empty() || updated_since || updated_until || created_since ||
         created_until || min_words || max_words || min_links || starred_only;
}

Result<std::vector<std::string>> filtered_ids(db::Connection& conn, const NoteFilter& filter, FilterOrder order,
                                              std::int64_t limit, std::int64_t offset) {
  // The texts are bound first, then the numbers, in the order of their placeholders.
  std::vector<std::string> texts;
  std::vector<std::int64_t> numbers;
  // A folder or prefix drives the read through the path index: the ranges of its
  // spellings joined with the notes (an OR of ranges would lose to a walk of the whole
  // index in path order), then LIKE's own prefix match (ASCII letters in either case).
  const std::string folder_prefix = filter.folder.empty() ? std::string() : filter.folder + "/";
  const std::string& driver = !folder_prefix.empty() ? folder_prefix : filter.path_prefix;
  // A folder, prefix or tag picks few notes through its own index; the live-note index
  // (every live note) is kept out of the planner's choice then.
  const bool narrowed = !driver.empty() || !filter.tag.empty();
  std::string sql = "SELECT n.id FROM ";
  sql += driver.empty() ? "notes n" : prefix_ranges_join("r", "notes n", "n.path", driver, texts);
  sql += narrowed ? " WHERE +n.deleted_at IS NULL" : " WHERE n.deleted_at IS NULL";
  for (const std::string* prefix : {&folder_prefix, &filter.path_prefix}) {
    if (prefix->empty()) continue;
    sql += " AND n.path LIKE ? ESCAPE '\\'";
    texts.push_back(escape_like(*prefix) + "%");
  }
  if (!filter.tag.empty()) {
    sql += " AND n.id IN (SELECT note_id FROM tags WHERE tag = ?)";
    texts.push_back(filter.tag);
  }
  const auto add = [&](const auto& value, const char* clause) {
    if (!value) return;
    sql += clause;
    numbers.push_back(*value);
  };
  add(filter.updated_since, " AND n.updated_at >= ?");
  add(filter.updated_until, " AND n.updated_at <= ?");
  add(filter.created_since, " AND n.created_at >= ?");
  add(filter.created_until, " AND n.created_at <= ?");
  add(filter.min_words, " AND n.word_count >= ?");
  add(filter.max_words, " AND n.word_count <= ?");
  add(filter.min_links, " AND (SELECT COUNT(*) FROM links l WHERE l.target_id = n.id) >= ?");
  if (filter.starred_only) sql += " AND n.starred = 1";
  sql += order_clause(order);
  if (limit >= 0 || offset != 0) {
    sql += " LIMIT ? OFFSET ?";
    numbers.push_back(limit);
    numbers.push_back(offset);
  }

  std::vector<std::string> ids;
  auto done = qs::query_rows(
      conn, sql,
      [&](db::Statement& stmt) {
        int index = 0;
        for (const auto& text : texts) stmt.bind(++index, text);
        for (const auto number : numbers) stmt.bind(++index, number);
      },
      [&](const db::Statement& stmt) { ids.push_back(stmt.text(0)); });
  if (!done) return fail(std::move(done).error());
  return ids;
}

Result<std::vector<std::string>> filtered_ids(const db::Pool& pool, const NoteFilter& filter, FilterOrder order,
                                              std::int64_t limit, std::int64_t offset) {
  return db::with_connection(pool,
                             [&](db::Connection& conn) { return filtered_ids(conn, filter, order, limit, offset); });
}

}  // namespace vantorel_core::notes
