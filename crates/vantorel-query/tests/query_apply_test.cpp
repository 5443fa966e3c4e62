// Tests of applying queries to notes: filters, local-midnight dates, sorting and limits
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_tz.hpp"
#include "vantorel_query/query.hpp"

using vantorel_query::NoteFacts;
using vantorel_query::Query;

namespace {

// Each test feeds query strings through Query::parse and apply, then compares the ids that come
// back, order included. Most of them share the five notes of sample(), whose times, counts and
// titles sit on the boundaries being tested, so changing one note can shift expected lists in
// several tests. A date in a query becomes a millisecond value during parsing, which is why the
// date test sets its time zone before calling ids_for.
constexpr std::int64_t kMarch1Utc = 1709251200000;  // 2024-03-01T00:00:00Z
constexpr std::int64_t kHour = 3600000;

NoteFacts note(std::string id, std::string path, std::string title, std::vector<std::string> tags,
               std::int64_t updated, std::int32_t words, std::int32_t links) {
  NoteFacts facts;
  facts.id = std::move(id);
  facts.path = std::move(path);
  facts.title = std::move(title);
  facts.tags = std::move(tags);
  // Creation is a fixed second before the update, so sorting by either time gives the same order.
  facts.created = updated - 1000;
  facts.updated = updated;
  facts.words = words;
  facts.links = links;
  return facts;
}

// Around midnight UTC, n2 is one millisecond early, n1 exact and n3 one millisecond late. n4 lies
// exactly on Tokyo's midnight. The equal titles of n3 and n5 and the equal word counts of n1 and
// n4 provide ties for the sort tests.
std::vector<NoteFacts> sample() {
  return {
      note("n1", "Projects/plan.md", "Plan", {"work"}, kMarch1Utc, 100, 2),
      note("n2", "projects/sub/Banana.md", "Banana", {"Übung"}, kMarch1Utc - 1, 50, 0),
      note("n3", "Projects.md", "apple", {}, kMarch1Utc + 1, 150, 1),
      note("n4", "Old/Projects/c.md", "#plan ideas", {"übung", "WORK"}, kMarch1Utc - 9 * kHour, 100, 5),
      note("n5", "Inbox/apple.md", "apple", {"idea"}, kMarch1Utc + 20 * kHour, 10, 1),
  };
}

std::vector<std::string> ids_for(const std::string& text) {
  auto query = Query::parse(text);
  EXPECT_TRUE(query) << text << ": " << query.error();
  std::vector<std::string> ids;
  // EXPECT_TRUE does not stop the function, so this return keeps a failed parse from being
  // dereferenced below.
  if (!query) return ids;
  for (const NoteFacts& kept : query->apply(sample())) ids.push_back(kept.id);
  return ids;
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(QueryApply, EmptyQueryKeepsTheInputUnchanged) {
  EXPECT_EQ(Query::parse("  ")->apply(sample()), sample());
}

TEST(QueryApply, FiltersKeepNotesWhereEveryFilterHolds) {
  // A folder matches from the start of the path and as a whole component: folder:Projects takes
  // neither Projects.md (n3) nor Old/Projects/c.md (n4).
  const std::vector<std::pair<std::string, Ids>> cases = {
      {"folder:Projects", {"n1", "n2"}},
      {"folder:projects/sub", {"n2"}},
      {"folder:Projects/", {}},
      {"tag:WORK", {"n1", "n4"}},
      {"tag:#work", {"n1", "n4"}},
      {"tag:Übung", {"n2"}},  // only ASCII letters fold
      {"tag:nothing", {}},
      {"path:PROJECTS", {"n1", "n2", "n3", "n4"}},
      {"title:APPLE", {"n3", "n5"}},
      {"#plan", {"n4"}},
      {"inbox", {"n5"}},  // free text matching only the path
      {"plan", {"n1", "n4"}},
      {"\"\"", {"n1", "n2", "n3", "n4", "n5"}},
      {"words>=100", {"n1", "n3", "n4"}},
      {"words>100", {"n3"}},
      {"links<1", {"n2"}},
      {"links<=1 words<100", {"n2", "n5"}},
      {"folder:projects words<100", {"n2"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ids_for(text), expected) << text;
}

TEST(QueryApply, DateComparisonsUseLocalMidnight) {
  {
    ScopedTz tz("UTC");
    EXPECT_EQ(ids_for("updated>=2024-03-01"), (Ids{"n1", "n3", "n5"}));
    EXPECT_EQ(ids_for("updated<=2024-03-01"), (Ids{"n1", "n2", "n4"}));  // not the rest of that day
    EXPECT_EQ(ids_for("updated>2024-03-01"), (Ids{"n3", "n5"}));
    // n3 was updated 1 ms after midnight but created 999 ms before it, so only n5 drops out.
    EXPECT_EQ(ids_for("created<2024-03-01"), (Ids{"n1", "n2", "n3", "n4"}));
  }
  // In Tokyo the day began nine hours before midnight UTC.
  ScopedTz tz("Asia/Tokyo");
  EXPECT_EQ(ids_for("updated>=2024-03-01"), (Ids{"n1", "n2", "n3", "n4", "n5"}));
  EXPECT_EQ(ids_for("updated<2024-03-01"), Ids{});
  // 2 March starts in Tokyo 15 hours after kMarch1Utc; n5, at 20 hours, is the only note past
  // that.
  EXPECT_EQ(ids_for("updated>=2024-03-02"), Ids{"n5"});
}

TEST(QueryApply, SortsStablyInEitherDirection) {
  EXPECT_EQ(ids_for("sort:title"), (Ids{"n4", "n3", "n5", "n2", "n1"}));   // '#' < 'a'; apples keep input order
  EXPECT_EQ(ids_for("sort:-title"), (Ids{"n1", "n2", "n3", "n5", "n4"}));  // ties still in input order
  EXPECT_EQ(ids_for("sort:-Updated"), (Ids{"n5", "n3", "n1", "n2", "n4"}));
  EXPECT_EQ(ids_for("sort:created"), (Ids{"n4", "n2", "n1", "n3", "n5"}));
  // n1 and n4 both have 100 words and keep their input order.
  EXPECT_EQ(ids_for("sort:words"), (Ids{"n5", "n2", "n1", "n4", "n3"}));
  EXPECT_EQ(ids_for("sort:-links"), (Ids{"n4", "n1", "n3", "n5", "n2"}));
}

TEST(QueryApply, TitleSortComparesLowerCasedBytes) {
  std::vector<NoteFacts> notes = {note("long", "b.md", "Apples", {}, 0, 0, 0), note("short", "a.md", "apple", {}, 0, 0, 0),
                                  note("upper", "c.md", "BANANA", {}, 0, 0, 0)};
  std::vector<std::string> ids;
  for (const NoteFacts& kept : Query::parse("sort:title")->apply(notes)) ids.push_back(kept.id);
  // Comparing the raw bytes would put both capitalised titles ahead of "apple".
  EXPECT_EQ(ids, (Ids{"short", "long", "upper"}));  // a prefix sorts first
}

TEST(QueryApply, LimitCutsAfterSorting) {
  EXPECT_EQ(ids_for("limit:2"), (Ids{"n1", "n2"}));
  EXPECT_EQ(ids_for("limit:0"), Ids{});
  EXPECT_EQ(ids_for("limit:99"), (Ids{"n1", "n2", "n3", "n4", "n5"}));
  // By update time n5 comes first, but its path does not match. Cutting before filtering would
  // therefore return nothing instead of n3.
  EXPECT_EQ(ids_for("sort:-updated limit:1 path:projects"), Ids{"n3"});
}
