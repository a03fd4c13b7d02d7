#include "welk_core/domain/outbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::domain {
namespace {

using Texts = std::vector<std::string>;

// What a connection was handed, with the means to acknowledge it as the broker would.
struct Queued {
  std::mutex mutex;
  Texts messages;
  std::vector<std::function<void()>> acknowledge;

  Outbox::Publish publisher() {
    return [this](const std::string&, std::string message, std::function<void()> acknowledged) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(message));
      acknowledge.push_back(std::move(acknowledged));
      return std::expected<void, im_core::ImError>();
    };
  }
  Texts taken() {
    std::lock_guard lock(mutex);
    return messages;
  }
};

class OutboxTest : public core::testing::OpenedDatabase {
 protected:
  Texts tables() const {
    Texts names;
    for (const auto& row : core::testing::raw_rows(
             path_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      names.push_back(row[0]);
    }
    return names;
  }
  Texts waiting() const {
    Texts messages;
    for (const auto& row :
         core::testing::raw_rows(path_, "SELECT message FROM vesk_outbox ORDER BY seq")) {
      messages.push_back(row[0]);
    }
    return messages;
  }
};

Texts numbered(int from, int to) {
  Texts out;
  for (int i = from; i <= to; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

TEST_F(OutboxTest, TheTableComesWithTheFirstMessageAndTheStoreStillOpensTheBoard) {
  const Texts schema = tables();
  {
    Outbox outbox(db());
    Queued queued;
    outbox.start(queued.publisher());
    outbox.stop_sending();
  }
  EXPECT_EQ(tables(), schema);

  Outbox outbox(db());
  ASSERT_TRUE(outbox.add("messages/r", "m1"));
  Texts with_outbox = schema;
  with_outbox.push_back("vesk_outbox");
  std::sort(with_outbox.begin(), with_outbox.end());
  EXPECT_EQ(tables(), with_outbox);
  const auto reopened = core::open_database("sqlite:" + path_);
  EXPECT_TRUE(reopened) << reopened.error().to_string();
}

TEST_F(OutboxTest, AWindowIsQueuedInOrderAndEachAcknowledgementMakesRoomForTheNext) {
  const int count = static_cast<int>(Outbox::window) + 150;
  Queued first_run;
  {
    Outbox outbox(db());
    // Recorded without a connection: nothing is refused.
    for (const auto& message : numbered(1, count)) ASSERT_TRUE(outbox.add("messages/r", message));
    outbox.start(first_run.publisher());
    ASSERT_EQ(first_run.taken(), numbered(1, Outbox::window));

    for (int i = 0; i < 10; ++i) first_run.acknowledge[i]();
    outbox.wait_for_acknowledgements();
    EXPECT_EQ(first_run.taken(), numbered(1, Outbox::window + 10));
    EXPECT_EQ(waiting(), numbered(11, count));

    // A quit: what the broker did not acknowledge stays, a late message too.
    outbox.stop_sending();
    ASSERT_TRUE(outbox.add("messages/r", "late"));
    outbox.wait_for_acknowledgements();
    EXPECT_EQ(first_run.taken().size(), Outbox::window + 10);
  }

  // The next run sends what is left first, in order, and the outbox empties.
  Outbox outbox(db());
  Queued next_run;
  outbox.start(next_run.publisher());
  Texts expected = numbered(11, count);
  expected.push_back("late");
  for (std::size_t acknowledged = 0; acknowledged < expected.size(); ++acknowledged) {
    ASSERT_TRUE(util::eventually([&] { return next_run.taken().size() > acknowledged; }));
    std::function<void()> acknowledge;
    {
      std::lock_guard lock(next_run.mutex);
      acknowledge = next_run.acknowledge[acknowledged];
    }
    acknowledge();
  }
  outbox.wait_for_acknowledgements();
  EXPECT_EQ(next_run.taken(), expected);
  EXPECT_EQ(waiting(), Texts{});
  // Numbers keep growing once the table has emptied: a new message is not taken for an old one.
  ASSERT_TRUE(outbox.add("messages/r", "after"));
  EXPECT_EQ(next_run.taken().back(), "after");
}

}  // namespace
}  // namespace welk_core::domain
