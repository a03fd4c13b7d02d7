#include "welk_core/domain/outbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::domain {
namespace {

using Texts = std::vector<std::string>;

// What a connection was handed, with the means to answer for each as the connection would:
// the broker's acknowledgement, or a refusal for good.
struct Queued {
  std::mutex mutex;
  Texts messages;
  std::vector<std::function<void(Outbox::PublishOutcome)>> answer;

  Outbox::Publish publisher() {
    return [this](const std::string&, std::string message,
                  std::function<void(Outbox::PublishOutcome)> done) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(message));
      answer.push_back(std::move(done));
      return std::expected<void, im_core::ImError>();
    };
  }
  Texts taken() {
    std::lock_guard lock(mutex);
    return messages;
  }
  void acknowledge(std::size_t from, std::size_t to,
                   Outbox::PublishOutcome outcome = Outbox::PublishOutcome::Delivered) {
    std::vector<std::function<void(Outbox::PublishOutcome)>> calls;
    {
      std::lock_guard lock(mutex);
      calls.assign(answer.begin() + static_cast<std::ptrdiff_t>(from),
                   answer.begin() + static_cast<std::ptrdiff_t>(to));
    }
    for (auto& call : calls) call(outcome);
  }
};

// What the outbox told of the items it did not send.
struct Told {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  std::mutex mutex;
  Lines lines;

  Outbox::NotSent teller() {
    return [this](const std::string& item, const std::string& why) {
      std::lock_guard lock(mutex);
      lines.emplace_back(item, why);
    };
  }
  Lines all() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

const std::string lost_three_times =
    "not sent yet: the connection was lost 3 times in a row while sending it; kept, and sent "
    "again later";

// The outbox's clock, moved by the test alone.
struct TestClock {
  std::atomic<std::int64_t> elapsed_ms{0};

  Outbox::Now now() {
    return [this] {
      return Outbox::Clock::time_point(std::chrono::hours(1)) +
             std::chrono::milliseconds(elapsed_ms.load());
    };
  }
  void advance(std::chrono::milliseconds by) { elapsed_ms += by.count(); }
};

Texts numbered(int from, int to) {
  Texts out;
  for (int i = from; i <= to; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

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
  // What the table holds once the outbox has forgotten what was answered.
  Texts waiting_after(Outbox& outbox) {
    outbox.forget_acknowledged();
    outbox.wait_until_idle();
    return waiting();
  }
  Texts waiting() const {
    Texts messages;
    for (const auto& row :
         core::testing::raw_rows(path_, "SELECT message FROM vesk_outbox ORDER BY seq")) {
      messages.push_back(row[0]);
    }
    return messages;
  }
  // Records as the terminal application does: in a transaction of its own, on `handle`.
  void record(Outbox& outbox, const std::string& item, const std::string& message,
              const core::DatabaseHandle* handle = nullptr) {
    const core::DatabaseHandle& on = handle ? *handle : db();
    auto transaction = core::Transaction::begin(on);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(outbox.record(*transaction, item, "messages/r", message));
    ASSERT_TRUE(transaction->commit());
  }
  // What the connection was handed once the outbox has looked at what waits.
  static Texts taken_after_a_look(Outbox& outbox, Queued& queued) {
    outbox.send_waiting();
    outbox.wait_until_idle();
    return queued.taken();
  }
  // One item per message: "m{i}" changes item "i{i}".
  void record_numbered(Outbox& outbox, int from, int to) {
    for (int i = from; i <= to; ++i)
      record(outbox, "i" + std::to_string(i), "m" + std::to_string(i));
  }
};

// As the service starts: the table made before anything else.
class PreparedOutboxTest : public OutboxTest {
 protected:
  void SetUp() override {
    OutboxTest::SetUp();
    ASSERT_TRUE(Outbox(db()).prepare());
  }
};

TEST_F(OutboxTest, TheTableComesWithPrepareAndTheStoreStillOpensTheBoard) {
  const Texts schema = tables();
  {
    Outbox outbox(db());
    Queued queued;
    outbox.start(queued.publisher());
    outbox.wait_until_idle();
    outbox.stop_sending();
  }
  EXPECT_EQ(tables(), schema);

  Outbox outbox(db());
  {
    // Without its table a record fails, and the change's transaction with it.
    auto transaction = core::Transaction::begin(db());
    ASSERT_TRUE(transaction);
    EXPECT_FALSE(outbox.record(*transaction, "i1", "messages/r", "m1"));
  }
  ASSERT_TRUE(outbox.prepare());
  ASSERT_TRUE(outbox.prepare());  // once is enough; again changes nothing
  record(outbox, "i1", "m1");
  Texts with_outbox = schema;
  with_outbox.push_back("sqlite_sequence");  // numbers never used twice
  with_outbox.push_back("vesk_outbox");
  std::sort(with_outbox.begin(), with_outbox.end());
  EXPECT_EQ(tables(), with_outbox);
  const auto reopened = core::open_database("sqlite:" + path_);
  EXPECT_TRUE(reopened) << reopened.error().to_string();
}

TEST_F(PreparedOutboxTest, AWindowIsQueuedInOrderAndEachAcknowledgementMakesRoomForTheNext) {
  const int count = static_cast<int>(Outbox::window) + 150;
  Queued first_run;
  {
    Outbox outbox(db());
    // Recorded without a connection: nothing is refused.
    record_numbered(outbox, 1, count);
    outbox.start(first_run.publisher());
    outbox.wait_until_idle();
    ASSERT_EQ(first_run.taken(), numbered(1, Outbox::window));

    first_run.acknowledge(0, 10);
    outbox.wait_until_idle();
    EXPECT_EQ(first_run.taken(), numbered(1, Outbox::window + 10));
    EXPECT_EQ(waiting_after(outbox), numbered(11, count));

    // A quit: what the broker did not acknowledge stays, a late message too.
    outbox.stop_sending();
    record(outbox, "late", "late");
    outbox.send_waiting();
    outbox.wait_until_idle();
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
    next_run.acknowledge(acknowledged, acknowledged + 1);
  }
  outbox.wait_until_idle();
  EXPECT_EQ(next_run.taken(), expected);
  EXPECT_EQ(waiting_after(outbox), Texts{});
}

TEST_F(PreparedOutboxTest, AStartAfterAStopSendsWhatTheFirstQueuedAndOnlyItsOwnAnswersMakeRoom) {
  Outbox outbox(db());
  record_numbered(outbox, 1, Outbox::window + 20);
  Queued first;
  outbox.start(first.publisher());
  outbox.wait_until_idle();
  outbox.stop_sending();

  // A reconnect: nothing of the first start was acknowledged, so it all goes again.
  Queued second;
  outbox.start(second.publisher());
  outbox.wait_until_idle();
  ASSERT_EQ(second.taken(), numbered(1, Outbox::window));

  // Acknowledgements of the first start, late: the broker has those, but the second start's
  // window still holds its own copies of them.
  first.acknowledge(0, 10);
  outbox.wait_until_idle();
  EXPECT_EQ(second.taken().size(), Outbox::window);
  EXPECT_EQ(waiting_after(outbox), numbered(11, Outbox::window + 20));

  second.acknowledge(0, 10);
  outbox.wait_until_idle();
  EXPECT_EQ(second.taken(), numbered(1, Outbox::window + 10));
}

TEST_F(PreparedOutboxTest, APublishRefusedForGoodGivesItsPlaceBackAndIsDropped) {
  Outbox outbox(db());
  record_numbered(outbox, 1, Outbox::window + 1);
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  ASSERT_EQ(queued.taken().size(), Outbox::window);

  queued.acknowledge(0, 1, Outbox::PublishOutcome::Refused);
  outbox.wait_until_idle();
  EXPECT_EQ(queued.taken(), numbered(1, Outbox::window + 1));
  EXPECT_EQ(waiting_after(outbox), numbered(2, Outbox::window + 1));
}

TEST_F(PreparedOutboxTest, AMessageSetAsideStaysIsToldAndGoesAgainAfterItsPauseOrTheNextStart) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::milliseconds waited;
    Texts taken_after_set_aside;  // then a look, then the next start
  } cases[] = {
      {Outbox::first_retry_pause, {"a1", "b1", "a1"}},
      {Outbox::first_retry_pause - 1ms, {"a1", "b1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waited.count());
    core::testing::raw_exec(path_, "DELETE FROM vesk_outbox");
    Told told;
    TestClock clock;
    Outbox outbox(db(), told.teller(), clock.now());
    record(outbox, "a", "a1");
    record(outbox, "b", "b1");
    Queued queued;
    outbox.start(queued.publisher());
    outbox.wait_until_idle();
    ASSERT_EQ(queued.taken(), (Texts{"a1", "b1"}));

    queued.acknowledge(0, 1, Outbox::PublishOutcome::SetAside);
    queued.acknowledge(1, 2);
    outbox.wait_until_idle();
    clock.advance(c.waited);
    outbox.send_waiting();
    outbox.wait_until_idle();
    EXPECT_EQ(queued.taken(), c.taken_after_set_aside);
    EXPECT_EQ(waiting_after(outbox), Texts{"a1"});  // kept, the rest gone on
    EXPECT_EQ(told.all(), (Told::Lines{{"a", lost_three_times}}));

    Queued next;
    outbox.start(next.publisher());
    outbox.wait_until_idle();
    EXPECT_EQ(next.taken(), Texts{"a1"});
    next.acknowledge(0, 1);
    EXPECT_EQ(waiting_after(outbox), Texts{});
  }
}

TEST_F(PreparedOutboxTest, AMessageSetAsideAgainOnALinkThatHeldWaitsTwiceAsLongUpToTheCap) {
  using namespace std::chrono_literals;
  Told told;
  TestClock clock;
  Outbox outbox(db(), told.teller(), clock.now());
  record(outbox, "a", std::string(3000, 'x'));
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  const std::chrono::milliseconds pauses[] = {5s, 10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s};
  for (const auto pause : pauses) {
    SCOPED_TRACE(pause.count());
    const std::size_t sent = queued.taken().size();
    queued.acknowledge(sent - 1, sent, Outbox::PublishOutcome::SetAside);
    outbox.wait_until_idle();
    clock.advance(pause - 1ms);
    ASSERT_EQ(taken_after_a_look(outbox, queued).size(), sent);
    clock.advance(1ms);
    ASSERT_EQ(taken_after_a_look(outbox, queued).size(), sent + 1);
  }
  // Lost again though the link held meanwhile: the message is the likely cause, and its size is
  // named.
  const auto lines = told.all();
  ASSERT_EQ(lines.size(), std::size(pauses));
  EXPECT_EQ(lines[0].second, lost_three_times);
  EXPECT_EQ(lines[1].second,
            "not sent yet: the connection was lost each time it was sent (2.9 KB) while the link "
            "held otherwise: the broker may refuse messages this large (its max_packet_size); "
            "kept, and sent again in 10 s");
  EXPECT_NE(lines.back().second.find("sent again in 10 min"), std::string::npos);

  // Set aside once more, its pause run out before a stop: the next start sends it once, in its
  // turn, with the pauses of the last start forgotten.
  const std::size_t sent = queued.taken().size();
  queued.acknowledge(sent - 1, sent, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(Outbox::longest_retry_pause);
  outbox.stop_sending();
  Queued next;
  outbox.start(next.publisher());
  EXPECT_EQ(taken_after_a_look(outbox, next), Texts{std::string(3000, 'x')});
  next.acknowledge(0, 1, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(Outbox::first_retry_pause);
  EXPECT_EQ(taken_after_a_look(outbox, next).size(), 2u);
}

TEST_F(PreparedOutboxTest, AMessageSetAsideOnAFailingLinkGoesOnceTheLinkHoldsWithoutALongerPause) {
  using namespace std::chrono_literals;
  TestClock clock;
  Outbox outbox(db(), nullptr, clock.now());
  record(outbox, "a", "a1");
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  const auto look = [&] { return taken_after_a_look(outbox, queued).size(); };
  // Lost while the link drops every 2 s, and kept from it for as long as that goes on.
  outbox.link_lost();
  queued.acknowledge(0, 1, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  for (int i = 0; i < 90; ++i) {
    clock.advance(2s);
    outbox.link_lost();
    ASSERT_EQ(look(), 1u);
  }
  // Once the link has held for the first pause, it goes.
  clock.advance(Outbox::first_retry_pause - 1ms);
  ASSERT_EQ(look(), 1u);
  clock.advance(1ms);
  ASSERT_EQ(look(), 2u);

  // Lost again, after the link failed during its pause: the link is to blame, not the message,
  // and the pause does not grow. The losses while it is on its way are its own.
  for (int i = 0; i < 3; ++i) outbox.link_lost();
  queued.acknowledge(1, 2, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(Outbox::first_retry_pause);
  ASSERT_EQ(look(), 3u);
  // Lost again after a pause the link held through: now it waits twice as long.
  for (int i = 0; i < 3; ++i) outbox.link_lost();
  queued.acknowledge(2, 3, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(Outbox::first_retry_pause);
  EXPECT_EQ(look(), 3u);
  clock.advance(Outbox::first_retry_pause);
  EXPECT_EQ(look(), 4u);
}

TEST_F(PreparedOutboxTest, LossesWhileAMessageSetAsideIsOnItsWayAgainAreItsOwnNotTheLinks) {
  using namespace std::chrono_literals;
  // Two changes a broker refuses as too large: each one's losses must not count as the link's
  // against the other, or both would be tried again every few seconds.
  TestClock clock;
  Outbox outbox(db(), nullptr, clock.now());
  record(outbox, "a", "a1");
  record(outbox, "b", "b1");
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  const auto look = [&] { return taken_after_a_look(outbox, queued); };
  queued.acknowledge(0, 1, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(2s);
  queued.acknowledge(1, 2, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(Outbox::first_retry_pause - 2s);
  ASSERT_EQ(look(), (Texts{"a1", "b1", "a1"}));
  for (int i = 0; i < 3; ++i) outbox.link_lost();
  queued.acknowledge(2, 3, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  // The second goes at the end of its own pause, on a link that held, and is lost the same way.
  clock.advance(2s);
  ASSERT_EQ(look(), (Texts{"a1", "b1", "a1", "b1"}));
  for (int i = 0; i < 3; ++i) outbox.link_lost();
  queued.acknowledge(3, 4, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  clock.advance(2 * Outbox::first_retry_pause - 2s - 1ms);
  EXPECT_EQ(look().size(), 4u);
  clock.advance(1ms);  // the first's doubled pause is over
  EXPECT_EQ(look(), (Texts{"a1", "b1", "a1", "b1", "a1"}));
  clock.advance(2s);  // the second's
  EXPECT_EQ(look(), (Texts{"a1", "b1", "a1", "b1", "a1", "b1"}));
}

TEST_F(PreparedOutboxTest, OfTwoMessagesSetAsideTheSecondGoesAgainWhenTheFirstWasReplaced) {
  TestClock clock;
  Outbox outbox(db(), nullptr, clock.now());
  record(outbox, "a", "a1");
  record(outbox, "b", "b1");
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  queued.acknowledge(0, 2, Outbox::PublishOutcome::SetAside);
  outbox.wait_until_idle();
  // A later change of the first item takes its place and goes in its own turn.
  record(outbox, "a", "a2");
  ASSERT_EQ(taken_after_a_look(outbox, queued), (Texts{"a1", "b1", "a2"}));
  clock.advance(Outbox::first_retry_pause);
  EXPECT_EQ(taken_after_a_look(outbox, queued), (Texts{"a1", "b1", "a2", "b1"}));
}

TEST_F(PreparedOutboxTest, ALaterChangeOfAnItemReplacesWhatWaitsForIt) {
  Outbox outbox(db());
  record(outbox, "a", "a1");
  record(outbox, "b", "b1");
  record(outbox, "a", "a2");
  EXPECT_EQ(waiting(), (Texts{"b1", "a2"}));

  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  ASSERT_EQ(queued.taken(), (Texts{"b1", "a2"}));
  // Replaced while on its way: the late acknowledgement of the old one keeps the new one.
  record(outbox, "a", "a3");
  queued.acknowledge(1, 2);
  outbox.wait_until_idle();
  EXPECT_EQ(queued.taken(), (Texts{"b1", "a2", "a3"}));
  EXPECT_EQ(waiting_after(outbox), (Texts{"b1", "a3"}));
}

TEST_F(PreparedOutboxTest, ChangesAnotherRunRecordsAreSentByTheRunThatSends) {
  auto other_handle = core::open_database("sqlite:" + path_);
  ASSERT_TRUE(other_handle);
  Outbox sender(db());
  Outbox other(*other_handle);
  Queued queued;
  sender.start(queued.publisher());
  record(other, "x", "x1", &*other_handle);
  sender.send_waiting();
  sender.wait_until_idle();
  ASSERT_EQ(queued.taken(), Texts{"x1"});

  // Once all is acknowledged the table is empty; what the other run records next still comes
  // after what was sent.
  queued.acknowledge(0, 1);
  ASSERT_EQ(waiting_after(sender), Texts{});
  record(other, "y", "y1", &*other_handle);
  sender.send_waiting();
  sender.wait_until_idle();
  EXPECT_EQ(queued.taken(), (Texts{"x1", "y1"}));
}

TEST_F(OutboxTest, ATableOfAnEarlierVersionKeepsItsRowsAndTheirOrderAndNewChangesFollowThem) {
  ASSERT_TRUE(
      db().execute("CREATE TABLE vesk_outbox (seq INTEGER PRIMARY KEY, topic TEXT NOT "
                   "NULL, message TEXT NOT NULL)",
                   {}));
  for (const std::string message : {"old1", "old2", "old3"}) {
    ASSERT_TRUE(db().execute("INSERT INTO vesk_outbox (topic, message) VALUES ('messages/r', ?)",
                             {core::SqlValue{message}}));
  }
  Outbox outbox(db());
  ASSERT_TRUE(outbox.prepare());
  Queued queued;
  outbox.start(queued.publisher());
  outbox.wait_until_idle();
  ASSERT_EQ(queued.taken(), (Texts{"old1", "old2", "old3"}));
  // Once what was left is acknowledged and forgotten, the run's own changes still go out in it.
  queued.acknowledge(0, 3);
  ASSERT_EQ(waiting_after(outbox), Texts{});
  record_numbered(outbox, 1, 5);
  record(outbox, "n", "new1");
  record(outbox, "n", "new2");
  outbox.send_waiting();
  outbox.wait_until_idle();
  Texts expected = {"old1", "old2", "old3"};
  for (const auto& message : numbered(1, 5)) expected.push_back(message);
  expected.push_back("new2");
  EXPECT_EQ(queued.taken(), expected);
}

}  // namespace
}  // namespace welk_core::domain
