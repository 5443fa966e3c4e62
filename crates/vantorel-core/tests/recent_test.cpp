// Tests of the recent-vaults list: order, cap, parsing rules and read errors
#include "vantorel_core/recent.hpp"

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"

namespace fs = std::filesystem;
using vantorel_core::recent::RecentList;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Runs the recent-vaults list against a real file under a temporary data home, checking both the
// exact text written and what load gives back. Openings go through open_vault, which loads,
// records and saves, so each one builds on the file the previous one left. Other tests write the
// file by hand: text that does not parse or has the wrong shape loads as an empty list, while a
// folder in its place or invalid UTF-8 is an Io error.
class RecentTest : public vantorel_testing::TempHomeTest {
 protected:
  // Only the path is built here. The base class is constructed first, so temp_home_ is ready when
  // this initialiser runs.
  fs::path file_ = temp_home_.data_home() / "Vantorel" / "recent.json";

  // The desktop opening rule: load (failure = empty), record, save.
  void open_vault(const std::string& path) {
    auto list = vantorel_core::recent::load();
    RecentList current = list ? *list : RecentList{};
    vantorel_core::recent::record_opening(current, path);
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on and is marked
    // as failed.
    ASSERT_TRUE(vantorel_core::recent::save(current));
  }
};

TEST_F(RecentTest, NoFileReadsEmptyAndCreatesDataRoot) {
  auto list = vantorel_core::recent::load();
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, RecentList{});
  EXPECT_EQ(vantorel_core::recent::last(), std::nullopt);
  // Nothing was saved before this check, so reading alone has to create the folder.
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));
}

TEST_F(RecentTest, OpeningOrderGivesExactFile) {
  const std::string a = (temp_home_.root() / "A").native();
  const std::string b = (temp_home_.root() / "B").native();
  open_vault(a);
  open_vault(b);
  // Opening a again moves it instead of adding it: the list goes from b, a to a, b.
  open_vault(a);
  // The comparison is byte for byte: two-space indent, "recent" before "last", and no line feed at
  // the end.
  EXPECT_EQ(read_file(file_), "{\n  \"recent\": [\n    \"" + a + "\",\n    \"" + b + "\"\n  ],\n  \"last\": \"" + a + "\"\n}");
  EXPECT_EQ(vantorel_core::recent::last(), a);

  // Closing keeps the list and clears the vault to reopen.
  auto list = vantorel_core::recent::load();
  ASSERT_TRUE(list);
  list->last.reset();
  ASSERT_TRUE(vantorel_core::recent::save(*list));
  EXPECT_EQ(read_file(file_), "{\n  \"recent\": [\n    \"" + a + "\",\n    \"" + b + "\"\n  ],\n  \"last\": null\n}");
  EXPECT_EQ(vantorel_core::recent::last(), std::nullopt);
}

TEST_F(RecentTest, ElevenVaultsKeepTheTenNewest) {
  // v0 to v10 are eleven paths, so the oldest, v0, drops out and v1 becomes the last entry.
  for (int i = 0; i < 11; ++i) open_vault("/vaults/v" + std::to_string(i));
  auto list = vantorel_core::recent::load();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->recent.size(), 10u);
  EXPECT_EQ(list->recent.front(), "/vaults/v10");
  EXPECT_EQ(list->recent.back(), "/vaults/v1");
  EXPECT_EQ(list->last, "/vaults/v10");

  // A hand-edited list with duplicates is returned as it is and reduced by the next opening.
  write_file(file_, R"({"recent": ["/x", "/y", "/x"], "last": "/x"})");
  list = vantorel_core::recent::load();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->recent, (std::vector<std::string>{"/x", "/y", "/x"}));
  // Recording /x takes out both old copies and puts one in front, so /x, /y, /x becomes /x, /y.
  open_vault("/x");
  list = vantorel_core::recent::load();
  EXPECT_EQ(list->recent, (std::vector<std::string>{"/x", "/y"}));
}

TEST_F(RecentTest, EmptyListAndNonAsciiPaths) {
  ASSERT_TRUE(vantorel_core::recent::save(RecentList{}));
  EXPECT_EQ(read_file(file_), "{\n  \"recent\": [],\n  \"last\": null\n}");
  open_vault("/Users/me/Notizen Ä \"q\"");
  EXPECT_NE(read_file(file_).find("Notizen Ä \\\"q\\\""), std::string::npos);
  EXPECT_EQ(vantorel_core::recent::last(), "/Users/me/Notizen Ä \"q\"");
}

TEST_F(RecentTest, ParsingRules) {
  struct Case {
    const char* text;
    RecentList expected;
  };
  // One bad part empties the whole result: a numeric "last" also discards a valid "recent", and so
  // do a repeated key or text after the closing brace. An unknown key is ignored.
  const Case cases[] = {
      {"", {}},
      {"null", {}},
      {R"({"last": "/a"})", {}},
      {R"({"recent": ["/a"]})", {{"/a"}, std::nullopt}},
      {R"({"recent": ["/a"], "last": null})", {{"/a"}, std::nullopt}},
      {R"({"recent": ["/a"], "last": "/a", "other": 1})", {{"/a"}, "/a"}},
      {R"({"recent": ["/a"], "recent": ["/b"]})", {}},
      {R"({"recent": ["/a"]} x)", {}},
      {R"({"recent": "/a"})", {}},
      {R"({"recent": [1]})", {}},
      {R"({"recent": ["/a"], "last": 3})", {}},
  };
  for (const auto& c : cases) {
    write_file(file_, c.text);
    auto list = vantorel_core::recent::load();
    ASSERT_TRUE(list) << c.text;
    EXPECT_EQ(*list, c.expected) << c.text;
  }
}

TEST_F(RecentTest, UnreadableFileIsAnIoError) {
  fs::create_directories(file_);  // a folder where the file should be
  auto list = vantorel_core::recent::load();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().variant_name(), "Io");
  EXPECT_EQ(vantorel_core::recent::last(), std::nullopt);
  // The folder has to go before a file of the same name can be written.
  fs::remove(file_);

  // The byte 0xFF never occurs in UTF-8. Unlike the malformed JSON in ParsingRules, which loads as
  // an empty list, this is reported as an error.
  write_file(file_, "{\"recent\": [\"/a\xFF\"]}");
  list = vantorel_core::recent::load();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().variant_name(), "Io");
}
