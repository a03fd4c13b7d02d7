#pragma once

#include <future>
#include <memory>
#include <stop_token>

#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/transport/mqtt_connection.hpp"

namespace welk_core::im_core {

// The body of the event-loop thread: polls the connection until it reports a requested
// disconnect done, or a stop is requested. Each incoming publish is dispatched on this thread as
// the client library reads it, before it reads the next, so messages reach the callbacks one at
// a time, in the order of arrival, and a callback that keeps its message before it returns loses
// none but the one in hand to a crash; a callback that waits holds up the reading, and the broker
// holds the rest. Every connection error is reported (report_connection_error) and changes the
// status the `connection` callback hears: Connecting when an accepted connection was lost, Error
// with "MQTT handshake failed: {}" or "MQTT connect rejected: {}" when an attempt failed or was
// refused, Error for a refused subscription, Online once connected with every subscription
// granted. `polling_ended` is set when the connection is done with.
void event_loop_task(std::stop_token stop, transport::MqttConnection connection,
                     std::shared_ptr<const HandlerTable> handlers,
                     std::promise<void> polling_ended);

}  // namespace welk_core::im_core
