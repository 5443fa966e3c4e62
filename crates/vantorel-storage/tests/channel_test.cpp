// Tests of the channel between threads: order, time-outs, wake-ups and closing
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "vantorel_storage/channel.hpp"

namespace channel = vantorel_storage::channel;
using namespace std::chrono_literals;

// Checks the unbounded channel from both ends: values arrive in order, closing lets queued values
// out first, and a receiver that is gone makes send return false. The blocking recv reports the
// end as nullopt, while recv_for and try_recv return an error that tells Closed from Timeout.
TEST(Channel, DeliversInOrderThenReportsClosedAfterDraining) {
  auto [sender, receiver] = channel::unbounded<std::string>();
  EXPECT_TRUE(sender.send("a"));
  EXPECT_TRUE(sender.send("b"));
  sender.close();
  EXPECT_FALSE(sender.send("late"));
  EXPECT_EQ(receiver.recv(), "a");
  auto second = receiver.recv_for(1s);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "b");
  EXPECT_EQ(receiver.recv(), std::nullopt);
  auto closed = receiver.try_recv();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), channel::RecvError::Closed);
}

TEST(Channel, TimesOutWhileOpenAndEmpty) {
  auto [sender, receiver] = channel::unbounded<int>();
  auto result = receiver.recv_for(10ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), channel::RecvError::Timeout);
  // An open but empty channel gives Timeout even without waiting, so Closed stays reserved for the
  // final state.
  EXPECT_EQ(receiver.try_recv().error(), channel::RecvError::Timeout);
}

TEST(Channel, BlockingReceiveWakesOnSendAndOnClose) {
  auto [sender, receiver] = channel::unbounded<int>();
  std::thread producer([s = std::move(sender)]() mutable {
    s.send(7);
    // Dropping the sender closes the channel.
  });
  EXPECT_EQ(receiver.recv(), 7);
  // Runs before the join, so it can return only because the finished thread destroyed its sender.
  EXPECT_EQ(receiver.recv(), std::nullopt);
  producer.join();
}

TEST(Channel, SendFailsAndQueuedValuesAreFreedOnceTheReceiverIsGone) {
  auto [sender, receiver] = channel::unbounded<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  EXPECT_TRUE(sender.send(value));
  { auto gone = std::move(receiver); }
  // The queued copy had raised the count to 2; it must go with the receiver although the sender is
  // still alive.
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_FALSE(sender.send(value));
}
