#pragma once

// The operations of an IM core on its broker connection. Errors: "Client not connected" (no
// connect has stored a client), "MQTT connect rejected: {code name}", "MQTT handshake failed:
// {text}", "Event loop not initialized", "Listener not initialized", and the client's own
// request errors.

#include <expected>
#include <memory>
#include <string_view>

#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/im_core/im_core.hpp"
#include "welk_core/im_core/im_error.hpp"

namespace welk_core::im_core::transport {

// How the error of a connect that the broker refused begins.
inline constexpr std::string_view connect_rejected = "MQTT connect rejected: ";

// Stops an event-loop thread left from an earlier connect, creates a new client from the core's
// configuration, waits for the broker's acceptance (at most the connect timeout), queues the
// QoS 1 subscriptions "archivesrooms/{id}", "archivesrooms/new/{id}", "archivesmessages/{id}",
// "archivesmyid/{id}" with the client id, sets the running flag and starts the event-loop
// thread. A client id with '+', '#', '/' or NUL is refused first.
std::expected<void, ImError> connect_mqtt_transport(const std::shared_ptr<ImCore>& core);

// Queues a subscription; the broker's acknowledgement is not awaited.
std::expected<void, ImError> subscribe_topic(const ImCore& core, std::string_view filter, int qos);

// Queues the message, written as compact JSON, without the retain flag.
std::expected<void, ImError> publish_message(const ImCore& core, std::string_view topic,
                                             const ChatMessage& message, int qos);

// Clears the running flag, queues a DISCONNECT and joins the event-loop thread, which sends it
// when connected and ends. The flag is cleared and the thread joined even when queueing fails.
std::expected<void, ImError> disconnect_mqtt_transport(const std::shared_ptr<ImCore>& core);

}  // namespace welk_core::im_core::transport
