#include "welk_core/im_core/im_core.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace welk_core::im_core {
namespace {

TEST(ImCore, StartsWithAnEmptyListenerAndNoClient) {
  auto core = build_im_core(im_config_with_host(im_config_default(), "h"));
  EXPECT_EQ(core->config.host, "h");
  EXPECT_FALSE(core->client.value.has_value());
  EXPECT_FALSE(core->event_loop.value.has_value());
  ASSERT_TRUE(core->listener.value.has_value());
  EXPECT_FALSE(core->listener.value->running->load());
  const MessageHandlers& h = core->listener.value->handlers->handlers;
  EXPECT_FALSE(h.chat || h.presence || h.typing || h.invitation || h.revoke || h.group ||
               h.membership || h.news || h.archive_rooms || h.archive_myid || h.board_sync ||
               h.marker || h.raw);
}

TEST(ImCore, ALaterBoardSyncHandlerReplacesTheEarlierOne) {
  auto core = build_im_core(im_config_default());
  std::vector<std::string> calls;
  ASSERT_TRUE(
      set_board_sync_handler(*core, [&](ZavikMessage m) { calls.push_back("first " + m.id); }));
  ASSERT_TRUE(
      set_board_sync_handler(*core, [&](ZavikMessage m) { calls.push_back("second " + m.id); }));
  core->listener.value->handlers->handlers.board_sync(ZavikMessage{"m1", "", "", ""});
  EXPECT_EQ(calls, std::vector<std::string>{"second m1"});

  core->listener.value.reset();
  EXPECT_EQ(set_board_sync_handler(*core, {}).error().to_string(), "Listener not initialized");
}

}  // namespace
}  // namespace welk_core::im_core
