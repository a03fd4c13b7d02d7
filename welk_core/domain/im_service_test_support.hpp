#pragma once

// Test support for the IM service: an event channel whose events read as short texts, and a
// board-sync envelope message as a peer publishes it.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "welk_core/domain/change_writer.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/im_event.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::domain::testing {

// "status Online", "subscribed addr", "logged_in user", "logged_out",
// "new_message from text", "board_changed id title action", "backlog waiting", "not_sent id".
inline std::string describe(const im_core::ImEvent& event) {
  namespace e = im_core::im_event;
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, e::StatusChanged>) return "status " + v.status.to_string();
        if constexpr (std::is_same_v<T, e::Subscribed>) return "subscribed " + v.user_addr;
        if constexpr (std::is_same_v<T, e::LoggedIn>) return "logged_in " + v.user_name;
        if constexpr (std::is_same_v<T, e::LoggedOut>) return "logged_out";
        if constexpr (std::is_same_v<T, e::NewMessage>)
          return "new_message " + v.from + " " + v.text;
        if constexpr (std::is_same_v<T, e::BoardChanged>) {
          return fmt::format("board_changed {} {} {}", v.board_id, v.title, v.action);
        }
        if constexpr (std::is_same_v<T, e::BoardBacklog>)
          return fmt::format("backlog {}", v.waiting);
        if constexpr (std::is_same_v<T, e::NotSent>) return "not_sent " + v.item_id + " " + v.why;
        if constexpr (std::is_same_v<T, e::ReceivedSetAside>) return "received_set_aside " + v.path;
      },
      event);
}

// A board-sync chat message as another device writes it: the envelope of a package (the nine
// required keys, `id` unless empty, times in milliseconds) and the sync text, from the room of
// `user_addr`.
inline std::string peer_sync_payload(const std::string& user_addr, const std::string& id,
                                     const std::string& title, const std::string& sync_text,
                                     std::int64_t updated_at_ms = 1700000100000) {
  nlohmann::json package = {{"typeName", "Note"},
                            {"title", title},
                            {"content", "body"},
                            {"createdAt", 1700000000000},
                            {"updatedAt", updated_at_ms},
                            {"status", "Todo"},
                            {"pin", false},
                            {"favo", false},
                            {"share", false}};
  if (!id.empty()) package["id"] = id;
  const nlohmann::json envelope = {{"package", package}, {"text", sync_text}};
  const nlohmann::json message = {
      {"id", "peer-" + id + title}, {"type", "ChatText"},      {"fromId", "zavik_" + user_addr},
      {"fromName", "peer"},         {"text", envelope.dump()}, {"roomId", "zavik_" + user_addr}};
  return message.dump();
}

// `events` with the connection's own reports (Online, Error) moved behind the others: they come
// from the event-loop thread and may overtake the last events of a start.
inline std::vector<std::string> connection_last(std::vector<std::string> events) {
  std::stable_partition(events.begin(), events.end(), [](const std::string& e) {
    return !e.starts_with("status Online") && !e.starts_with("status Error: MQTT");
  });
  return events;
}

// Stores `board` under its id (made, or written over the stored one) through the change writer,
// as the terminal application does: its message recorded with it and sent once committed.
inline ChangeResult save_change(ImService& service, const core::DatabaseHandle& db,
                                const entity::BoardData& board) {
  services::board_data_services::BoardDataInput input;
  input.id = board.id;
  input.title = board.title;
  input.content = board.content;
  input.board_type = entity::board_data_type_from_name_or_todo(board.type_name);
  if (!board.status.empty()) input.status = board.status;
  return ChangeWriter(db, &service).create(std::move(input));
}

class EventLog {
 public:
  explicit EventLog(std::size_t capacity = im_core::im_event_channel_capacity) {
    auto [sender, receiver] = im_core::ImEventChannel::open(capacity);
    sender_.emplace(std::move(sender));
    receiver_.emplace(std::move(receiver));
  }

  const im_core::ImEventSender& sender() const { return *sender_; }
  void drop_receiver() { receiver_.reset(); }

  // What has arrived so far, taken from the channel.
  std::vector<std::string> take() {
    while (auto event = receiver_->try_receive()) seen_.push_back(describe(*event));
    return seen_;
  }

  // Takes until `count` events have arrived (or the waiting limit has passed).
  std::vector<std::string> wait_for(std::size_t count) {
    util::eventually([&] { return take().size() >= count; });
    return seen_;
  }

  void clear() { seen_.clear(); }

 private:
  std::optional<im_core::ImEventSender> sender_;
  std::optional<im_core::ImEventReceiver> receiver_;
  std::vector<std::string> seen_;
};

}  // namespace welk_core::domain::testing
