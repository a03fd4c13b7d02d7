/*
 * Checks that store_board_sync_batch rolls back only the message the store fails on. A trigger
 * makes the insert of the row titled Refused fail after it is written. The test then checks which
 * rows exist, which events were gathered and which errors were logged. Finally it checks that the
 * connection no longer holds a transaction.
 */
#include "welk_core/domain/board_sync_task.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::domain {
namespace {

using Texts = std::vector<std::string>;

class BoardSyncBatchTest : public core::testing::OpenedDatabase {};

// Builds a received message the way the network path does: a peer payload parsed as a chat
// message, then as a zavik message. Both parses are assumed to succeed.
im_core::ZavikMessage message(const std::string& id, const std::string& title) {
  const auto chat = im_core::parse_chat_message(
      testing::peer_sync_payload("addr1", id, title, std::string(im_core::update_sync_text)));
  return *im_core::parse_zavik_message(*chat);
}

TEST_F(BoardSyncBatchTest, AMessageThatFailsInTheStoreIsRolledBackAloneAndTheOthersAreKept) {
  // The store fails one item after it has written the row, as a broken trigger would: only
  // rolling back to the message's savepoint removes the row.
  ASSERT_TRUE(
      db().execute("CREATE TRIGGER refuse AFTER INSERT ON board_data WHEN NEW.title = "
                   "'Refused' BEGIN SELECT RAISE(FAIL, 'refused here'); END",
                   {}));
  util::LogCapture log("welk_core::domain::im_service");
  std::vector<im_core::ImEvent> events;

  ASSERT_TRUE(store_board_sync_batch(
      {message("a", "First"), message("r", "Refused"), message("b", "Last")}, db(), events));

  EXPECT_EQ(entity::find_board_data_by_id(db(), "a")->value().title, "First");
  EXPECT_FALSE(entity::find_board_data_by_id(db(), "r")->has_value());
  EXPECT_EQ(entity::find_board_data_by_id(db(), "b")->value().title, "Last");
  Texts described;
  for (const auto& event : events) described.push_back(testing::describe(event));
  // The refused message still yields its NewMessage event, because that is added before
  // processing, but it yields no board_changed event. That gives three NewMessage lines for three
  // messages and two creations.
  EXPECT_EQ(described, (Texts{"new_message peer 内容更新", "board_changed a First created",
                              "new_message peer 内容更新", "new_message peer 内容更新",
                              "board_changed b Last created"}));
  Texts errors;
  for (const auto& line : log.lines()) {
    if (line.starts_with("ERROR")) errors.push_back(line);
  }
  // There is exactly one error line: only the refused message fails, and the commit of the batch
  // succeeds.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(
      errors[0].starts_with("ERROR Failed to process zavik message: Failed to create board: "))
      << errors[0];
  // The connection is free for others again, outside any transaction.
  EXPECT_TRUE(core::Transaction::begin(db()));
}

}  // namespace
}  // namespace welk_core::domain
