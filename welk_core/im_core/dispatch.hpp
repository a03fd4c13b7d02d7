#pragma once

#include <string>

#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/topic_kind.hpp"

namespace welk_core::im_core {

// Reads one incoming payload as a message and calls the callback of its kind. Only the archive
// kinds look at the topic (their raw callbacks, when set); otherwise the header's type decides.
// A payload that cannot be read is dropped with a log line giving the reason (target
// "welk_core::im_core::event_loop", WARN); records without a callback are dropped silently.
void dispatch_incoming_message(const MessageHandlers& handlers, const TopicKind& kind,
                               const std::string& topic, const std::string& payload);

}  // namespace welk_core::im_core
