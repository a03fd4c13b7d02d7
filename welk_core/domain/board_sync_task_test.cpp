#include "welk_core/domain/board_sync_task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::domain {
namespace {

using Texts = std::vector<std::string>;

class BoardSyncBatchTest : public core::testing::OpenedDatabase {};

TEST_F(BoardSyncBatchTest, AMessageThatFailsInTheStoreIsRolledBackAloneAndTheOthersAreKept) {
  // The store refuses one item, as a full disk or a broken row would.
  ASSERT_TRUE(db().execute("CREATE TRIGGER refuse BEFORE INSERT ON board_data WHEN NEW.title = "
                           "'Refused' BEGIN SELECT RAISE(ABORT, 'refused here'); END",
                           {}));
  util::LogCapture log("welk_core::domain::im_service");
  testing::EventLog events;
  EventSenderSlot slot;
  slot.sender = events.sender();
  const auto message = [](const std::string& id, const std::string& title) {
    const auto chat = im_core::parse_chat_message(
        testing::peer_sync_payload("addr1", id, title, std::string(im_core::update_sync_text)));
    return *im_core::parse_zavik_message(*chat);
  };

  apply_board_sync_batch({message("a", "First"), message("r", "Refused"), message("b", "Last")},
                         db(), slot);

  EXPECT_EQ(entity::find_board_data_by_id(db(), "a")->value().title, "First");
  EXPECT_FALSE(entity::find_board_data_by_id(db(), "r")->has_value());
  EXPECT_EQ(entity::find_board_data_by_id(db(), "b")->value().title, "Last");
  EXPECT_EQ(events.take(), (Texts{"new_message peer 内容更新", "board_changed a First created",
                                  "new_message peer 内容更新", "new_message peer 内容更新",
                                  "board_changed b Last created"}));
  Texts errors;
  for (const auto& line : log.lines()) {
    if (line.starts_with("ERROR")) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("ERROR Failed to process zavik message: Failed to create board: "))
      << errors[0];
  // The connection is free for others again, outside any transaction.
  EXPECT_TRUE(db().execute("BEGIN", {}));
  EXPECT_TRUE(db().execute("COMMIT", {}));
}

}  // namespace
}  // namespace welk_core::domain
