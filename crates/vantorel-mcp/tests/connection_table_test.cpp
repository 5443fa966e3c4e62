// Tests of the HTTP server's connection cap: which connection gives way, which is refused
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vantorel_mcp/connection_table.hpp"

namespace vantorel_mcp {
namespace {

class ConnectionTableTest : public ::testing::Test {
 protected:
  std::unique_ptr<ConnectionTable::Slot> admit(int name) {
    return table_.admit([this, name] { shed_.push_back(name); });
  }

  ConnectionTable table_{2};
  std::vector<int> shed_;
};

TEST_F(ConnectionTableTest, AtTheCapTheConnectionWaitingLongestGivesWay) {
  auto a = admit(0);
  auto b = admit(1);
  ASSERT_TRUE(a && b);
  a->busy();
  a->waiting();  // a waits again for its next request: b has waited longer
  auto c = admit(2);
  ASSERT_TRUE(c);
  EXPECT_EQ(shed_, std::vector<int>{1});
  EXPECT_EQ(table_.size(), 2u);

  b->waiting();  // a shed connection does not take a place again
  c->busy();
  auto d = admit(3);
  ASSERT_TRUE(d);
  EXPECT_EQ(shed_, (std::vector<int>{1, 0}));

  // Shed connections closing do not free places that were already given away.
  a.reset();
  b.reset();
  EXPECT_EQ(table_.size(), 2u);
  d.reset();
  EXPECT_EQ(table_.size(), 1u);
}

TEST_F(ConnectionTableTest, WhenEveryConnectionIsBusyANewOneIsRefused) {
  auto a = admit(0);
  auto b = admit(1);
  a->busy();
  b->busy();
  EXPECT_FALSE(admit(2));
  EXPECT_TRUE(shed_.empty());
  b.reset();  // a connection that ends frees its place
  EXPECT_TRUE(admit(3));
  EXPECT_TRUE(shed_.empty());
}

}  // namespace
}  // namespace vantorel_mcp
