#pragma once

#include "welk_core/im_core/connection_status.hpp"
#include "welk_core/util/bounded_channel.hpp"

#include <cstddef>
#include <string>
#include <variant>

namespace welk_core::im_core {

namespace im_event {

struct StatusChanged {
  ConnectionStatus status;
  bool operator==(const StatusChanged&) const = default;
};
struct LoggedIn {
  std::string user_name;
  bool operator==(const LoggedIn&) const = default;
};
struct LoggedOut {
  bool operator==(const LoggedOut&) const = default;
};
struct NewMessage {
  std::string from;
  std::string text;
  bool operator==(const NewMessage&) const = default;
};
// `action` is "created", "updated" or "deleted"; a delete carries an empty title.
struct BoardChanged {
  std::string board_id;
  std::string title;
  std::string action;
  bool operator==(const BoardChanged&) const = default;
};
struct Subscribed {
  std::string user_addr;
  bool operator==(const Subscribed&) const = default;
};
// Received changes that wait for the board, which another program holds; 0 once all are stored.
struct BoardBacklog {
  std::size_t waiting;
  bool operator==(const BoardBacklog&) const = default;
};
// The change of this item did not reach the broker; `why` says what is known, "not sent ...".
struct NotSent {
  std::string item_id;
  std::string why;
  bool operator==(const NotSent&) const = default;
};

// Received changes kept by an earlier run that could not be read were set aside in this file;
// the readable ones are stored.
struct ReceivedSetAside {
  std::string path;
  bool operator==(const ReceivedSetAside&) const = default;
};

}  // namespace im_event

// What messaging tells the terminal application.
using ImEvent = std::variant<im_event::StatusChanged, im_event::LoggedIn, im_event::LoggedOut,
                             im_event::NewMessage, im_event::BoardChanged, im_event::Subscribed,
                             im_event::BoardBacklog, im_event::NotSent, im_event::ReceivedSetAside>;

// The terminal application opens the channel and keeps its receiving end; messaging sends on
// copies of the sending end.
using ImEventChannel = util::BoundedChannel<ImEvent>;
using ImEventSender = ImEventChannel::Sender;
using ImEventReceiver = ImEventChannel::Receiver;
inline constexpr std::size_t im_event_channel_capacity = 100;

}  // namespace welk_core::im_core
