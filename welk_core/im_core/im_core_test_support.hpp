#pragma once

// Test support: what a test of the IM core looks at or sets inside it: the callback table
// (filled before connecting, as the IM service does), the running flag, the client and the
// event-loop thread.

#include <atomic>

#include "welk_core/im_core/im_core.hpp"

namespace welk_core::im_core {

struct ImCoreInternals {
  static MessageHandlers& handlers(ImCore& core) { return core.handlers_->handlers; }
  static std::atomic<bool>& running(ImCore& core) { return *core.running_; }
  static bool has_client(const ImCore& core) { return core.client_.has_value(); }
  static bool thread_runs(const ImCore& core) { return core.event_loop_thread_.joinable(); }
};

}  // namespace welk_core::im_core
