/*
 * Tests BoundedChannel from one or more threads: delivery order, a send that waits while the
 * channel is full, a receive that waits until a stop, send_now past the capacity, closing or
 * dropping the receiver, the bound set by stop_waiting_after, and each sender's order under
 * concurrent senders. Threads report through atomic flags polled by wait_until instead of timed
 * waits; sleeps only give a sender time to start waiting.
 */
#include "welk_core/util/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using welk_core::util::BoundedChannel;
using namespace std::chrono_literals;

// Waits (without a deadline that could fail a slow machine) until `flag` is set.
void wait_until(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::sleep_for(1ms);
}

TEST(BoundedChannel, DeliversFirstInFirstOutAndNeverWaitsToReceive) {
  // Values that can only be moved show the channel moves them in and out and never copies them.
  auto [tx, rx] = BoundedChannel<std::unique_ptr<int>>::open(4);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(tx.send(std::make_unique<int>(i)));
  for (int i = 0; i < 4; ++i) {
    auto value = rx.try_receive();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(**value, i);
  }
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST(BoundedChannel, AWaitingReceiveTakesLaterSendsAndAStopEndsItOnceNothingIsQueued) {
  auto [tx, rx] = BoundedChannel<int>::open(4);
  std::stop_source stop;
  auto received = std::async(std::launch::async, [&receiver = rx, token = stop.get_token()] {
    std::vector<int> values;
    while (auto value = receiver.receive(token)) values.push_back(*value);
    return values;
  });
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  // Whether the receiver got to them before the stop or not, both are handed out.
  stop.request_stop();
  EXPECT_EQ(received.get(), (std::vector<int>{1, 2}));
  EXPECT_EQ(rx.receive(stop.get_token()), std::nullopt) << "stopped and empty: no wait";
}

TEST(BoundedChannel, SenderWaitsWhileFullAndResumesWhenOneIsTaken) {
  // Filled to exactly its capacity of 100, so the next send has to wait.
  auto [tx, rx] = BoundedChannel<int>::open(100);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(i));

  std::atomic<bool> sent{false};
  // The sender is copied into the thread, and the copy shares the channel's state.
  std::jthread sender([&, tx = tx] {
    EXPECT_TRUE(tx.send(100));
    sent = true;
  });
  // The sleep cannot prove the sender is waiting; it only gives a send that wrongly goes through a
  // chance to show.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent.load()) << "a send into a full channel must wait";

  // Taking the oldest value makes room and wakes the sender, so 100 ends up last, after 1 to 99.
  EXPECT_EQ(rx.try_receive(), 0);
  wait_until(sent);
  sender.join();
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(rx.try_receive(), i);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST(BoundedChannel, SendNowGoesPastAFullChannelInOrderUntilTheReceiverIsGone) {
  auto [tx, rx] = BoundedChannel<int>::open(1);
  ASSERT_TRUE(tx.send(0));
  EXPECT_TRUE(tx.send_now(1));  // would wait for ever on this thread, the receiving one
  EXPECT_TRUE(tx.send_now(2));
  // Values from send_now queue behind the one already there, in the order sent.
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(rx.try_receive(), i);
  rx.close();
  EXPECT_FALSE(tx.send_now(3));
}

TEST(BoundedChannel, ClosingWakesAWaitingSenderAndDropsLaterSends) {
  auto [tx, rx] = BoundedChannel<int>::open(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<bool> done{false};
  std::atomic<bool> result{true};
  std::jthread sender([&, tx = tx] {
    result = tx.send(2);
    done = true;
  });
  std::this_thread::sleep_for(20ms);
  // Closing wakes the waiting sender; it finds the channel closed and returns false without
  // queuing.
  rx.close();
  wait_until(done);
  EXPECT_FALSE(result.load());
  EXPECT_FALSE(tx.send(3));
  // Closing also dropped the 1 that was still queued.
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST(BoundedChannel, ABoundOnWaitingReleasesAWaitingSenderAndLaterSendsIntoAFullChannel) {
  auto [tx, rx] = BoundedChannel<int>::open(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<bool> done{false};
  std::atomic<bool> result{true};
  // Started before the bound: its unbounded wait must pick the bound up.
  std::jthread sender([&, tx = tx] {
    result = tx.send(2);
    done = true;
  });
  std::this_thread::sleep_for(20ms);
  // The sender started an unbounded wait; the wake-up lets it see the deadline and wait until then
  // at most.
  tx.stop_waiting_after(50ms);
  wait_until(done);
  EXPECT_FALSE(result.load());
  // The deadline has passed, so a send into the still-full channel gives up without waiting.
  EXPECT_FALSE(tx.send(3)) << "past the deadline a full channel drops at once";

  EXPECT_EQ(rx.try_receive(), 1);
  // The deadline applies only when the channel is full; with room, a send still succeeds.
  EXPECT_TRUE(tx.send(4)) << "a channel with room still takes values";
  EXPECT_EQ(rx.try_receive(), 4);
}

TEST(BoundedChannel, SendsAfterTheReceiverIsDroppedReturnAtOnce) {
  auto [tx, rx] = BoundedChannel<std::string>::open(2);
  { auto gone = std::move(rx); }
  // Far more sends than the capacity: none of them may wait.
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(tx.send("lost"));
}

TEST(BoundedChannel, KeepsEachSendersOrderUnderConcurrentSenders) {
  constexpr int senders = 4;
  constexpr int per_sender = 2000;
  // 8000 values through a capacity of 100 keep the senders waiting often, which exercises the
  // wake-ups between them.
  auto [tx, rx] = BoundedChannel<std::pair<int, int>>::open(100);
  std::vector<std::jthread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([s, tx = tx] {
      for (int i = 0; i < per_sender; ++i) tx.send({s, i});
    });
  }
  std::vector<int> next(senders, 0);
  int received = 0;
  while (received < senders * per_sender) {
    if (auto value = rx.try_receive()) {
      // Values from different senders may interleave, but each sender's own values must come in
      // the order sent.
      EXPECT_EQ(value->second, next[value->first]) << "sender " << value->first;
      next[value->first] = value->second + 1;
      ++received;
    } else {
      // try_receive never waits, so the loop yields while the senders catch up.
      std::this_thread::yield();
    }
  }
  // All 8000 values were counted; nothing extra is left queued.
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

}  // namespace
