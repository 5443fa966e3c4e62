#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel_query/date.hpp"
#include "vantorel_query/note_facts.hpp"
#include "vantorel_storage/expected.hpp"

// The search box's query language: filters ("tag:", "folder:", "path:", "title:"),
// comparisons ("created>", "updated>=", "words<", "links<="), "sort:", "limit:" and
// free text, e.g. 'tag:work folder:Projects updated>=2024-03-01 sort:-updated limit:20'.
namespace vantorel_query {

enum class CmpOp { Gt, Lt, Ge, Le };

enum class SortField { Created, Updated, Title, Words, Links };

struct QueryFilter {
  enum class Kind { Tag, Folder, Path, Title, Text, Created, Updated, Words, Links };

  Kind kind = Kind::Text;
  std::string text;        // Tag, Folder, Path, Title, Text
  CmpOp op = CmpOp::Gt;    // Created, Updated, Words, Links
  std::int64_t value = 0;  // milliseconds (Created, Updated) or a count (Words, Links)

  static QueryFilter with_text(Kind kind, std::string text) { return {kind, std::move(text), CmpOp::Gt, 0}; }
  static QueryFilter comparison(Kind kind, CmpOp op, std::int64_t value) { return {kind, {}, op, value}; }
  bool is_comparison() const { return kind >= Kind::Created; }

  bool operator==(const QueryFilter&) const = default;
};

struct SortOrder {
  SortField field = SortField::Updated;
  bool descending = false;

  bool operator==(const SortOrder&) const = default;
};

struct Query {
  std::vector<QueryFilter> filters;  // all must hold; in the order written
  std::optional<SortOrder> sort;     // none keeps the input order
  std::optional<std::uint64_t> limit;

  // Parses a query; the error is the message shown to the user unchanged. An empty or
  // blank text gives a query without conditions.
  static vantorel_storage::Expected<Query, std::string> parse(std::string_view text);

  // The notes for which every filter holds, in input order or sorted (stably), cut to
  // the limit.
  std::vector<NoteFacts> apply(std::vector<NoteFacts> notes) const;

  // Splits off the free text (the Text filters' values joined with one space) from the
  // structured rest, which keeps every other filter, the sort and the limit.
  std::pair<std::string, Query> partition_text() &&;

  bool operator==(const Query&) const = default;
};

}  // namespace vantorel_query
