// Tests of parsing queries: terms to filters, sort and limit, and the error texts
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "scoped_tz.hpp"
#include "vantorel_query/query.hpp"

using vantorel_query::CmpOp;
using vantorel_query::Query;
using vantorel_query::QueryFilter;
using vantorel_query::SortField;
using vantorel_query::SortOrder;
using Kind = QueryFilter::Kind;

namespace vantorel_query {
// Readable failure output.
void PrintTo(const QueryFilter& filter, std::ostream* out) {
  *out << "{kind " << static_cast<int>(filter.kind) << ", text '" << filter.text << "', op " << static_cast<int>(filter.op)
       << ", value " << filter.value << "}";
}
}  // namespace vantorel_query

namespace {

// Checks what Query::parse makes of a string: the filters in term order, the sort, the limit, or
// the exact error message. The text and cmp helpers build expected filters, and parsed unwraps a
// successful result for the tests that expect one. Most cases are rows of input and expected
// value, so a new rule usually needs only a new row. Tests whose rows contain dates pin the zone
// to UTC, because parsing turns a date into the millisecond at which that day starts locally.
QueryFilter text(Kind kind, std::string value) { return QueryFilter::with_text(kind, std::move(value)); }
QueryFilter cmp(Kind kind, CmpOp op, std::int64_t value) { return QueryFilter::comparison(kind, op, value); }

// A failed parse is reported without ending the test, and the empty Query returned instead lets
// the caller's remaining checks run without touching a missing value.
Query parsed(const std::string& input) {
  auto query = Query::parse(input);
  EXPECT_TRUE(query) << input << ": " << query.error();
  return query ? *query : Query{};
}

}  // namespace

TEST(QueryParse, TermsBecomeFilters) {
  ScopedTz tz("UTC");
  // Field names match in either case while text values keep theirs, and values lose surrounding
  // white space: PATH:" a/B " yields "a/B". A comparison must be a single term, so "words >= 100"
  // becomes three text filters. Terms that fit no known form, such as words=5 or foo:bar, are kept
  // whole as free text rather than rejected. All leading # signs of a tag go, which leaves tag:#
  // with an empty value.
  const std::vector<std::pair<std::string, std::vector<QueryFilter>>> cases = {
      {"", {}},
      {" \t\n\u3000 ", {}},
      {"title:\"weekly review\"", {text(Kind::Title, "weekly review")}},
      {"a\"b c\"d", {text(Kind::Text, "ab cd")}},
      {"\"\"", {text(Kind::Text, "")}},
      {"\"unclosed term", {text(Kind::Text, "unclosed term")}},
      {"tag:a\u3000tag:b\u00A0c", {text(Kind::Tag, "a"), text(Kind::Tag, "b"), text(Kind::Text, "c")}},
      {"Words>=100", {cmp(Kind::Words, CmpOp::Ge, 100)}},
      {"WORDS>=100", {cmp(Kind::Words, CmpOp::Ge, 100)}},
      {"words >= 100", {text(Kind::Text, "words"), text(Kind::Text, ">="), text(Kind::Text, "100")}},
      {"links<-3 words<=+7 links>0", {cmp(Kind::Links, CmpOp::Lt, -3), cmp(Kind::Words, CmpOp::Le, 7), cmp(Kind::Links, CmpOp::Gt, 0)}},
      {"words>-9223372036854775808", {cmp(Kind::Words, CmpOp::Gt, std::numeric_limits<std::int64_t>::min())}},
      {"\"words> 12 \"", {cmp(Kind::Words, CmpOp::Gt, 12)}},
      // U+212A KELVIN SIGN lower-cases to "k": the value still starts after the operator.
      {"LIN\u212AS>5", {cmp(Kind::Links, CmpOp::Gt, 5)}},
      {"created>=2024-03-01 Updated<2024-03-02",
       {cmp(Kind::Created, CmpOp::Ge, 1709251200000), cmp(Kind::Updated, CmpOp::Lt, 1709337600000)}},
      {"words=5 created:2024-01-01 linksfoo foo:bar #plan",
       {text(Kind::Text, "words=5"), text(Kind::Text, "created:2024-01-01"), text(Kind::Text, "linksfoo"),
        text(Kind::Text, "foo:bar"), text(Kind::Text, "#plan")}},
      {"tag:#work tag:##Idea tag:#", {text(Kind::Tag, "work"), text(Kind::Tag, "Idea"), text(Kind::Tag, "")}},
      {"Folder:Projects PATH:\" a/B \" title:x:y", {text(Kind::Folder, "Projects"), text(Kind::Path, "a/B"), text(Kind::Title, "x:y")}},
  };
  for (const auto& [input, filters] : cases) {
    const Query query = parsed(input);
    EXPECT_EQ(query.filters, filters) << input;
    // No row contains a sort or limit term, so neither may appear as a side effect of reading
    // filters.
    EXPECT_FALSE(query.sort) << input;
    EXPECT_FALSE(query.limit) << input;
  }
}

TEST(QueryParse, SortAndLimit) {
  EXPECT_EQ(parsed("sort:-Updated").sort, (SortOrder{SortField::Updated, true}));
  EXPECT_EQ(parsed("sort:title").sort, (SortOrder{SortField::Title, false}));
  // A later sort replaces the earlier one; they do not combine into a secondary key. Repeated
  // limits behave the same way.
  EXPECT_EQ(parsed("sort:words sort:-LINKS").sort, (SortOrder{SortField::Links, true}));
  EXPECT_EQ(parsed("limit:+5").limit, 5u);
  EXPECT_EQ(parsed("limit:3 limit:7").limit, 7u);
  // Zero is a limit that has been set, distinct from no limit: an empty optional would not compare
  // equal to 0.
  EXPECT_EQ(parsed("limit:0").limit, 0u);
  // The largest unsigned 64-bit value is still accepted; one more is an error, as the next test
  // shows.
  EXPECT_EQ(parsed("limit:18446744073709551615").limit, std::numeric_limits<std::uint64_t>::max());
}

TEST(QueryParse, ErrorsCarryTheOffendingText) {
  ScopedTz tz("UTC");
  // Messages quote the value after clean-up, not as typed: it is trimmed, and a sort name is
  // lower-cased with one leading minus removed, so sort:-Name reports 'name' and sort:--title
  // reports '-title'. Only one sign is allowed before a number, which rules out +-1, and
  // 9223372036854775808 is one above the signed 64-bit maximum.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"created>2024-13-01", "日付は YYYY-MM-DD 形式: '2024-13-01'"},
      {"updated<=\" 2024-02-30 \"", "日付は YYYY-MM-DD 形式: '2024-02-30'"},
      {"created>", "日付は YYYY-MM-DD 形式: ''"},
      {"words>abc", "words の値は数値: 'abc'"},
      {"words>", "words の値は数値: ''"},
      {"Links>=1.5", "links の値は数値: '1.5'"},
      {"links<9223372036854775808", "links の値は数値: '9223372036854775808'"},
      {"words>+-1", "words の値は数値: '+-1'"},
      {"limit:-1", "limit は数値: '-1'"},
      {"limit:", "limit は数値: ''"},
      {"limit:+", "limit は数値: '+'"},
      {"limit:5x", "limit は数値: '5x'"},
      {"limit:18446744073709551616", "limit は数値: '18446744073709551616'"},
      {"sort:name", "sort は created/updated/title/words/links のいずれか: 'name'"},
      {"sort:", "sort は created/updated/title/words/links のいずれか: ''"},
      {"sort:-Name", "sort は created/updated/title/words/links のいずれか: 'name'"},
      {"sort:--title", "sort は created/updated/title/words/links のいずれか: '-title'"},
      // The first error ends the parse.
      {"tag:a limit:x words>y", "limit は数値: 'x'"},
  };
  for (const auto& [input, message] : cases) {
    auto query = Query::parse(input);
    // Stops at the first input that parses, since the next line reads an error that would not
    // exist.
    ASSERT_FALSE(query) << input;
    EXPECT_EQ(query.error(), message) << input;
  }
}

TEST(QueryParse, PartitionSplitsFreeTextFromStructure) {
  auto [free_text, rest] = parsed("meeting tag:work notes sort:title limit:3").partition_text();
  // Free-text terms are joined by one space in query order, even though a tag stood between them.
  EXPECT_EQ(free_text, "meeting notes");
  EXPECT_EQ(rest.filters, std::vector<QueryFilter>{text(Kind::Tag, "work")});
  EXPECT_EQ(rest.sort, (SortOrder{SortField::Title, false}));
  EXPECT_EQ(rest.limit, 3u);

  auto [no_text, only_tag] = parsed("tag:work").partition_text();
  // Without free text the string is empty, and the structured filter still reaches the other half.
  EXPECT_EQ(no_text, "");
  EXPECT_EQ(only_tag.filters.size(), 1u);
}
