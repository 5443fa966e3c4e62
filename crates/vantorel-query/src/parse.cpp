// Parsing the search-box query terms into filters, sort and limit, with error texts
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "tokenize.hpp"
#include "vantorel_query/query.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_query {

namespace unicode = vantorel_storage::unicode;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;
using Kind = QueryFilter::Kind;

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// One or more ASCII digits and nothing else, within the unsigned 64-bit range.
std::optional<std::uint64_t> parse_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// An optional "+" or "-", then digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto magnitude = parse_digits(text);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (*magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > kMax + 1) return std::nullopt;
  return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
}

// The byte offset in `token` after the characters whose lower-case forms make up its
// first `lowered_length` bytes; none when that boundary falls inside one character's
// lower-case form. Lower-casing can change a character's length (U+212A KELVIN SIGN
// becomes "k"), so an offset in the lower-cased copy is no offset in the original.
std::optional<std::size_t> original_offset(std::string_view token, std::size_t lowered_length) {
  std::size_t pos = 0;
  std::size_t produced = 0;
  while (produced < lowered_length && pos < token.size()) {
    const std::size_t start = pos;
    unicode::decode_at(token, pos);
    produced += unicode::to_lower(token.substr(start, pos - start)).size();
  }
  if (produced != lowered_length) return std::nullopt;
  return pos;
}

// The lower-cased form of the token's first characters, enough to hold the longest
// comparison key with its operator.
std::string lowered_head(std::string_view token) {
  constexpr std::size_t kLongest = 9;  // "created>="
  std::string head;
  std::size_t pos = 0;
  while (head.size() < kLongest && pos < token.size()) {
    const std::size_t start = pos;
    unicode::decode_at(token, pos);
    head += unicode::to_lower(token.substr(start, pos - start));
  }
  return head;
}

struct ComparisonKey {
  std::string_view name;
  Kind kind;
};

constexpr std::array<ComparisonKey, 4> kComparisonKeys = {{
    {"created", Kind::Created},
    {"updated", Kind::Updated},
    {"words", Kind::Words},
    {"links", Kind::Links},
}};

struct Operator {
  std::string_view text;
  CmpOp op;
};

// Two-character operators first, so ">=" is not read as ">" followed by "=".
constexpr std::array<Operator, 4> kOperators = {{
    {">=", CmpOp::Ge},
    {"<=", CmpOp::Le},
    {">", CmpOp::Gt},
    {"<", CmpOp::Lt},
}};

enum class Step { NotMine, Done };

// 'created>2024-01-01', 'Words>=100'. A key without an operator right after it is
// no comparison ('words=5', 'created:2024-01-01').
Expected<Step, std::string> parse_comparison(std::string_view token, Query& query) {
  const std::string head = lowered_head(token);
  for (const ComparisonKey& key : kComparisonKeys) {
    if (!std::string_view(head).starts_with(key.name)) continue;
    const std::string_view after_key = std::string_view(head).substr(key.name.size());
    for (const Operator& op : kOperators) {
      if (!after_key.starts_with(op.text)) continue;
      const auto offset = original_offset(token, key.name.size() + op.text.size());
      if (!offset) return Step::NotMine;
      const std::string_view value = unicode::trim(token.substr(*offset));
      if (key.kind == Kind::Created || key.kind == Kind::Updated) {
        auto ms = parse_date_ms(value);
        if (!ms) return unexpected(std::move(ms).error());
        query.filters.push_back(QueryFilter::comparison(key.kind, op.op, *ms));
      } else {
        const auto count = parse_signed(value);
        if (!count) return unexpected(std::string(key.name) + " の値は数値: " + quoted(value));
        query.filters.push_back(QueryFilter::comparison(key.kind, op.op, *count));
      }
      return Step::Done;
    }
    return Step::NotMine;
  }
  return Step::NotMine;
}

Expected<SortOrder, std::string> parse_sort(std::string_view value) {
  SortOrder order;
  if (value.starts_with('-')) {
    order.descending = true;
    value.remove_prefix(1);
  }
  const std::string field = unicode::to_lower(value);
  if (field == "created") {
    order.field = SortField::Created;
  } else if (field == "updated") {
    order.field = SortField::Updated;
  } else if (field == "title") {
    order.field = SortField::Title;
  } else if (field == "words") {
    order.field = SortField::Words;
  } else if (field == "links") {
    order.field = SortField::Links;
  } else {
    return unexpected("sort は created/updated/title/words/links のいずれか: " + quoted(field));
  }
  return order;
}

Expected<std::uint64_t, std::string> parse_limit(std::string_view value) {
  const std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
  if (const auto limit = parse_digits(digits)) return *limit;
  return unexpected("limit は数値: " + quoted(value));
}

// 'tag:work', 'sort:-updated', 'limit:20'. Keys outside the table are free text.
Expected<Step, std::string> parse_key_value(std::string_view token, Query& query) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return Step::NotMine;
  const std::string key = unicode::to_lower(token.substr(0, colon));
  const std::string_view value = unicode::trim(token.substr(colon + 1));
  if (key == "tag") {
    const std::size_t first = value.find_first_not_of('#');
    query.filters.push_back(QueryFilter::with_text(
        Kind::Tag, std::string(first == std::string_view::npos ? std::string_view() : value.substr(first))));
  } else if (key == "folder") {
    query.filters.push_back(QueryFilter::with_text(Kind::Folder, std::string(value)));
  } else if (key == "path") {
    query.filters.push_back(QueryFilter::with_text(Kind::Path, std::string(value)));
  } else if (key == "title") {
    query.filters.push_back(QueryFilter::with_text(Kind::Title, std::string(value)));
  } else if (key == "sort") {
    auto sort = parse_sort(value);
    if (!sort) return unexpected(std::move(sort).error());
    query.sort = *sort;
  } else if (key == "limit") {
    auto limit = parse_limit(value);
    if (!limit) return unexpected(std::move(limit).error());
    query.limit = *limit;
  } else {
    return Step::NotMine;
  }
  return Step::Done;
}

}  // namespace

Expected<Query, std::string> Query::parse(std::string_view text) {
  Query query;
  for (std::string& token : detail::tokenize(text)) {
    auto comparison = parse_comparison(token, query);
    if (!comparison) return unexpected(std::move(comparison).error());
    if (*comparison == Step::Done) continue;
    auto key_value = parse_key_value(token, query);
    if (!key_value) return unexpected(std::move(key_value).error());
    if (*key_value == Step::Done) continue;
    query.filters.push_back(QueryFilter::with_text(Kind::Text, std::move(token)));
  }
  return query;
}

}  // namespace vantorel_query
