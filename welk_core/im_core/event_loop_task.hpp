#pragma once

#include <atomic>
#include <memory>
#include <stop_token>

#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/transport/mqtt_connection.hpp"

namespace welk_core::im_core {

// The body of the event-loop thread: polls until `running` is false (or a stop is requested)
// at the top of a round. Each incoming publish is classified here and dispatched on a thread of
// the task's own, so messages reach the callbacks one at a time, in the order of arrival, and
// what was received is dispatched before the task ends. A connection error is reported
// (report_connection_error), then the thread pauses 1 second and the next poll reconnects.
void event_loop_task(std::stop_token stop, transport::MqttConnection connection,
                     std::shared_ptr<std::atomic<bool>> running,
                     std::shared_ptr<const HandlerTable> handlers);

}  // namespace welk_core::im_core
