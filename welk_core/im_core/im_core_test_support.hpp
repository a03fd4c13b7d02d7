#pragma once

// Test support: what a test of the IM core looks at or sets inside it: the callback table
// (filled before connecting, as the IM service does), the client and the event-loop thread.

#include "welk_core/im_core/im_core.hpp"

namespace welk_core::im_core {

struct ImCoreInternals {
  static void set_handlers(ImCore& core, MessageHandlers handlers) {
    core.handlers_->change([&](MessageHandlers& table) { table = std::move(handlers); });
  }
  static const MessageHandlers& handlers(const ImCore& core) { return *core.handlers_->current(); }
  static bool has_client(const ImCore& core) { return core.client_.has_value(); }
  static bool thread_runs(const ImCore& core) { return core.event_loop_thread_.joinable(); }
};

}  // namespace welk_core::im_core
