// Tests of the time-sortable identifiers' layout and uniqueness
#include <gtest/gtest.h>

#include <set>

#include "ids.hpp"

TEST(IdsTest, LayoutIsTimeThenRandomInCrockford) {
  const unsigned char zero[10] = {};
  EXPECT_EQ(vantorel_core::ids::format_id(0, zero), std::string(26, '0'));
  const unsigned char ones[10] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // 48 bits of time and 80 random bits make 128, while 26 characters of five bits hold 130. The
  // first character therefore carries just three bits and cannot go above 7.
  EXPECT_EQ(vantorel_core::ids::format_id(0xFFFFFFFFFFFFULL, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  // 1 ms: time occupies the first 10 characters.
  EXPECT_EQ(vantorel_core::ids::format_id(1, zero).substr(0, 10), "0000000001");
}

TEST(IdsTest, FreshIdsAreUniqueAndSortByTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto id = vantorel_core::ids::new_id();
    ASSERT_EQ(id.size(), 26u);
    // The Crockford alphabet leaves out I, L, O and U.
    ASSERT_EQ(id.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  const unsigned char high[10] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const unsigned char low[10] = {};
  // The earlier id has the largest random part and the later one the smallest, so one millisecond
  // must outweigh all the random bits.
  EXPECT_LT(vantorel_core::ids::format_id(1000, high), vantorel_core::ids::format_id(1001, low));
}
