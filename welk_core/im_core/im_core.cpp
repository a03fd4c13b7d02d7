#include "welk_core/im_core/im_core.hpp"

#include <mutex>

namespace welk_core::im_core {

std::shared_ptr<ImCore> build_im_core(ImConfig config) {
  return std::make_shared<ImCore>(std::move(config));
}

std::expected<void, ImError> set_board_sync_handler(ImCore& core,
                                                    std::function<void(ZavikMessage)> handler) {
  std::unique_lock core_lock(core.mutex);
  std::unique_lock listener_lock(core.listener.mutex);
  if (!core.listener.value) return std::unexpected(ImError("Listener not initialized"));
  HandlerTable& table = *core.listener.value->handlers;
  std::unique_lock table_lock(table.mutex);
  table.handlers.board_sync = std::move(handler);
  return {};
}

}  // namespace welk_core::im_core
