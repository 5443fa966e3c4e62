// The text helpers of the read queries: placeholder lists and the title a note is
// shown with.
#include <gtest/gtest.h>

#include <utility>

#include "../src/query_support.hpp"
#include "vantorel_core/path_text.hpp"

namespace vantorel_core {
namespace {

TEST(QueryText, Placeholders) {
  EXPECT_EQ(query_support::placeholders(0), "");
  EXPECT_EQ(query_support::placeholders(1), "?");
  EXPECT_EQ(query_support::placeholders(3), "?,?,?");
}

TEST(QueryText, TitleOrFileName) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"Plan", "a/b/Other.md"}, "Plan"},     {{"", "a/b/Note.md"}, "Note"},
      {{"", "Note.markdown"}, "Note.markdown"}, {{"", "a/Note.MD"}, "Note.MD"},
      {{" ", "a/Note.md"}, " "},              {{"", "a.md/b"}, "b"},
  };
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(path_text::title_or_file_name(input.first, input.second), shown) << input.second;
  }
}

}  // namespace
}  // namespace vantorel_core
