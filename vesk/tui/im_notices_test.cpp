/*
 * Checks what apply_im_event and drain_im_events make of each IM event, using an App built from a
 * test database. The cases cover the status text of every event kind and the IM fields recorded in
 * the App. They also cover the item ids a drain reports in arrival order, a message from the
 * user's own name giving way to the board change that follows, and warnings or failures that
 * routine notices must not replace. Events reach a drain through a real channel whose receiver is
 * placed in the App's im_events.
 */
#include "vesk/tui/im_notices.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"

namespace vesk::tui {
namespace {

namespace im_event = welk_core::im_core::im_event;
using welk_core::im_core::ConnectionStatus;
using welk_core::im_core::ImEvent;
using welk_core::im_core::ImEventChannel;

class ImNoticesTest : public welk_core::core::testing::OpenedDatabase {
 protected:
  // The App needs the opened database, so it is made after the base SetUp; the optional holds it
  // until then.
  void SetUp() override {
    OpenedDatabase::SetUp();
    app_.emplace(app::App::create(db()));
  }
  app::App& app() { return *app_; }

  std::optional<app::App> app_;
};

// Builds multi-byte texts to show that a notice is cut after 30 characters, not 30 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(ImNoticesTest, EachEventGivesItsStatusMessage) {
  struct Case {
    ImEvent event;
    std::string message;
    bool board_changed;
  };
  // Each U+6C49 is three bytes in UTF-8, so 40 characters are 120 bytes; the expected notice keeps
  // 30 characters, which is 90 bytes.
  const std::string forty_han = repeat("\u6C49", 40);
  // An unknown action such as "merged" gets the check-mark icon, and an empty title leaves the
  // text ending in ": ".
  const std::vector<Case> cases = {
      {im_event::StatusChanged{ConnectionStatus::connecting()}, "IM Status: Connecting...", false},
      {im_event::StatusChanged{ConnectionStatus::stopping()}, "IM Status: Stopping...", false},
      {im_event::LoggedIn{"alice"}, "\u2713 Logged in as alice", false},
      {im_event::LoggedOut{}, "Logged out", false},
      {im_event::NewMessage{"zavik_a1", "hello"}, "\u2709 New message from zavik_a1", false},
      {im_event::BoardChanged{"id", "Milk", "created"}, "\u2795 Board created: Milk", true},
      {im_event::BoardChanged{"id", "Milk", "updated"}, "\u270F\uFE0F Board updated: Milk", true},
      {im_event::BoardChanged{"id", "", "deleted"}, "\U0001F5D1\uFE0F Board deleted: ", true},
      {im_event::BoardChanged{"id", "Milk", "merged"}, "\u2713 Board merged: Milk", true},
      {im_event::BoardChanged{"id", forty_han, "updated"},
       "\u270F\uFE0F Board updated: " + repeat("\u6C49", 30), true},
      {im_event::BoardChanged{"id", repeat("\u6C49", 30), "created"},
       "\u2795 Board created: " + repeat("\u6C49", 30), true},
      {im_event::Subscribed{"a1"}, "\u2713 Subscribed to: a1", false},
      {im_event::ReceivedSetAside{"/h/vesk.db.incoming.unreadable"},
       "\u26A0 Received changes that could not be read were set aside in "
       "/h/vesk.db.incoming.unreadable",
       false},
      // An item no longer loaded is named by its id.
      {im_event::NotSent{"gone-id", "not sent yet: the link failed"},
       "\u26A0 gone-id: not sent yet: the link failed", false},
  };
  // One App serves every case in order, so the order matters. Each routine notice replaces the one
  // before because none starts with the warning or failure sign. The last two cases are warnings,
  // which a routine case placed after them would not replace.
  for (const Case& c : cases) {
    EXPECT_EQ(apply_im_event(app(), c.event), c.board_changed) << c.message;
    EXPECT_EQ(app().status_message, c.message);
  }
}

TEST_F(ImNoticesTest, ConnectionUserAndMessagesAreRecorded) {
  apply_im_event(app(), im_event::StatusChanged{ConnectionStatus::online()});
  apply_im_event(app(), im_event::LoggedIn{"alice"});
  // 35 two-byte characters; the notice keeps the first 30, as the check after the next message
  // shows.
  apply_im_event(app(), im_event::NewMessage{"zavik_a1", repeat("\u00E9", 35)});
  apply_im_event(app(), im_event::NewMessage{"bob", "short"});
  EXPECT_EQ(app().im_status, ConnectionStatus::online());
  EXPECT_EQ(app().im_user, "alice");
  // Both messages count as unread, but only the latest is kept in last_message.
  EXPECT_EQ(app().unread_count, 2u);
  EXPECT_EQ(app().last_message, "[bob] short");

  apply_im_event(app(), im_event::NewMessage{"zavik_a1", repeat("\u00E9", 35)});
  EXPECT_EQ(app().last_message, "[zavik_a1] " + repeat("\u00E9", 30));

  // The backlog is the bar's to show: it leaves the status message alone.
  apply_im_event(app(), im_event::BoardBacklog{42});
  EXPECT_EQ(app().board_backlog, 42u);
  // Still the last message's notice, since a backlog count never touches the status message.
  EXPECT_EQ(app().status_message, "\u2709 New message from zavik_a1");
  apply_im_event(app(), im_event::BoardBacklog{0});
  EXPECT_EQ(app().board_backlog, 0u);

  apply_im_event(app(), im_event::LoggedOut{});
  EXPECT_EQ(app().im_user, std::nullopt);
  EXPECT_EQ(app().unread_count, 0u);
  EXPECT_EQ(app().last_message, std::nullopt);
}

TEST_F(ImNoticesTest, DrainTakesEveryWaitingEventAndNamesTheChangedItems) {
  using Ids = std::vector<std::string>;
  // With im_events empty, the drain returns at once with zero events.
  EXPECT_EQ(drain_im_events(app()).events, 0u);  // no receiver: nothing happens

  auto [sender, receiver] = ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
  app().im_events.emplace(std::move(receiver));
  EXPECT_EQ(drain_im_events(app()).events, 0u);

  sender.send(im_event::BoardChanged{"2", "B", "updated"});
  sender.send(im_event::BoardChanged{"1", "A", "created"});
  sender.send(im_event::BoardChanged{"2", "", "deleted"});
  sender.send(im_event::NewMessage{"zavik_a1", "hi"});
  DrainedEvents drained = drain_im_events(app());
  EXPECT_EQ(drained.events, 4u);
  // Ids come in arrival order and repeats are kept: item 2 is named for both its update and its
  // deletion.
  EXPECT_EQ(drained.changed, (Ids{"2", "1", "2"}));
  // No LoggedIn was applied in this test, so im_user is empty and differs from any sender. The
  // message comes last, and its notice replaces those of the board changes.
  EXPECT_EQ(app().status_message, "\u2709 New message from zavik_a1");
  EXPECT_EQ(app().unread_count, 1u);

  sender.send(im_event::StatusChanged{ConnectionStatus::offline()});
  drained = drain_im_events(app());
  EXPECT_EQ(drained.events, 1u);
  EXPECT_EQ(drained.changed, Ids{});
  EXPECT_EQ(app().status_message, "IM Status: Offline");
}

TEST_F(ImNoticesTest, AMessageIsANoticeOnlyFromAnotherUserAndStaysOverItsBoardChange) {
  auto [sender, receiver] = ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
  app().im_events.emplace(std::move(receiver));
  sender.send(im_event::LoggedIn{"alice"});
  // Sets im_user to "alice", which decides whether each later message is the user's own.
  drain_im_events(app());

  const struct {
    std::vector<ImEvent> drained;
    std::string message;
  } cases[] = {
      {{im_event::NewMessage{"alice", "t"}, im_event::BoardChanged{"1", "Milk", "updated"}},
       "\u270F\uFE0F Board updated: Milk"},
      {{im_event::NewMessage{"bob", "t"}, im_event::BoardChanged{"1", "Milk", "updated"}},
       "\u2709 New message from bob"},
      {{im_event::NewMessage{"bob", "t"}, im_event::BoardChanged{"1", "Milk", "updated"},
        im_event::NewMessage{"alice", "t"}, im_event::BoardChanged{"2", "Tea", "created"}},
       "\u2795 Board created: Tea"},
      // Bob's change was not applied; the next board change is the user's own again.
      {{im_event::NewMessage{"bob", "t"}, im_event::NewMessage{"alice", "t"},
        im_event::BoardChanged{"2", "Tea", "updated"}},
       "\u270F\uFE0F Board updated: Tea"},
      // Nothing applied from the user's own message: what the user did last stays.
      {{im_event::NewMessage{"alice", "t"}}, "\u2713 Updated item: Milk"},
  };
  for (const auto& c : cases) {
    // Stands for the user's last action; each case starts from it.
    app().set_status_message("\u2713 Updated item: Milk");
    const std::size_t unread = app().unread_count;
    std::size_t messages = 0;
    for (const ImEvent& event : c.drained) {
      messages += std::holds_alternative<im_event::NewMessage>(event) ? 1 : 0;
      sender.send(event);
    }
    drain_im_events(app());
    EXPECT_EQ(app().status_message, c.message);
    // Every message counts as unread, the user's own ones included.
    EXPECT_EQ(app().unread_count, unread + messages) << c.message;
  }
}

TEST_F(ImNoticesTest, AWarningOrAFailureStaysOverRoutineNoticesUntilTheUsersNextAction) {
  auto [sender, receiver] = ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
  app().im_events.emplace(std::move(receiver));
  // Starts with the warning sign, so routine notices leave it in place.
  const std::string set_aside =
      "\u26A0 Received changes that could not be read were set aside in /h/x.unreadable";
  const struct {
    std::string before;  // the status message when the events come
    std::vector<ImEvent> drained;
    std::string message;
  } cases[] = {
      // The readable changes beside the bad lines are stored right after they are set aside.
      {"\u2713 Updated item: Milk",
       {im_event::ReceivedSetAside{"/h/x.unreadable"}, im_event::BoardChanged{"1", "A", "created"},
        im_event::NewMessage{"bob", "t"}, im_event::StatusChanged{ConnectionStatus::online()},
        im_event::Subscribed{"a1"}, im_event::LoggedIn{"alice"}},
       set_aside},
      {"\u2717 Failed to update item: busy",
       {im_event::BoardChanged{"1", "A", "updated"}},
       "\u2717 Failed to update item: busy"},
      // Another warning is news too.
      {set_aside, {im_event::NotSent{"id", "not sent"}}, "\u26A0 id: not sent"},
  };
  // Each case reuses the App and channel, resetting the status to `before` ahead of its events.
  // NotSent replaces the earlier warning because it sets its message directly rather than through
  // the routine path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    app().set_status_message(c.before);
    for (const ImEvent& event : c.drained) sender.send(event);
    drain_im_events(app());
    EXPECT_EQ(app().status_message, c.message);
  }
  // The user's next action replaces it; routine notices show again after that.
  app().set_status_message("Preview hidden");
  sender.send(im_event::BoardChanged{"1", "A", "created"});
  drain_im_events(app());
  EXPECT_EQ(app().status_message, "\u2795 Board created: A");
}

}  // namespace
}  // namespace vesk::tui
