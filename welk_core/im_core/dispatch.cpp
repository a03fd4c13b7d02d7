/*
 * Routes one incoming payload to a callback. Archive topics go straight to their raw callbacks
 * when set. Otherwise the header is read to learn the type, and the payload is read again as the
 * full record of that type. Every read failure ends in one WARN line with its reason.
 */
#include "welk_core/im_core/dispatch.hpp"

#include "welk_core/im_core/base_message.hpp"
#include "welk_core/util/log.hpp"

namespace welk_core::im_core {

namespace {

void log_dropped(const std::string& topic, std::string_view reason) {
  // Static, so the logger is looked up once and shared by every drop.
  static const auto logger = util::logger("welk_core::im_core::event_loop");
  logger->warn("Incoming message on '{}' dropped: {}", util::log_value(topic),
               util::log_value(reason));
}

template <class Record>
std::string reason_of(const std::expected<Record, util::JsonError>& record) {
  return record.error().to_string();
}
// An empty optional holds no reason, so every such failure logs this same fixed text.
template <class Record>
std::string reason_of(const std::optional<Record>&) {
  return "not a readable record of its type";
}

// A record that could not be read is dropped with its reason; one without a callback silently.
template <class Reading, class Callback>
void deliver(const std::string& topic, Reading record, const Callback& callback) {
  if (!record) return log_dropped(topic, reason_of(record));
  if (callback) callback(std::move(*record));
}

// Relies on the chat kinds being declared contiguously from ChatText to ChatSystem; reordering the
// enum changes the routing.
bool is_chat_kind(MessageType type) {
  return type >= MessageType::ChatText && type <= MessageType::ChatSystem;
}

void dispatch_chat(const MessageHandlers& handlers, const std::string& topic,
                   const std::string& payload) {
  auto chat = parse_chat_message(payload);
  if (!chat) return log_dropped(topic, reason_of(chat));
  // The prefix test is case-sensitive. A chat whose text does not read as a board-sync record
  // falls through to chat, as does every chat when board_sync is unset.
  if (handlers.board_sync && chat->header.from_id &&
      chat->header.from_id->starts_with(board_sync_room_prefix)) {
    if (auto zavik = parse_zavik_message(*chat)) return handlers.board_sync(std::move(*zavik));
  }
  if (handlers.chat) handlers.chat(std::move(*chat));
}

}  // namespace

void dispatch_incoming_message(const MessageHandlers& handlers, const TopicKind& kind,
                               const std::string& topic, const std::string& payload) {
  // Archive topics skip the header read only when their callback is set; otherwise they are read
  // like any other topic.
  const auto* archive = kind.kind == TopicKind::Kind::ArchiveRooms  ? &handlers.archive_rooms
                        : kind.kind == TopicKind::Kind::ArchiveMyId ? &handlers.archive_myid
                                                                    : nullptr;
  if (archive != nullptr && *archive) return (*archive)(topic, payload);

  // An unreadable header, including an unknown type name, goes to raw when set; only without raw
  // is it logged.
  const auto header = parse_base_message(payload);
  if (!header) {
    if (handlers.raw) return handlers.raw(topic, payload);
    return log_dropped(topic, reason_of(header));
  }
  const MessageType type = header->type;
  if (is_chat_kind(type)) return dispatch_chat(handlers, topic, payload);
  switch (type) {
    // ChatRssNews lies after ChatSystem, outside the chat range, so it reaches this switch.
    case MessageType::ChatRssNews:
      return deliver(topic, parse_rss_news_message(payload), handlers.news);
    case MessageType::EventInvitationRequest:
    case MessageType::EventInvitationResponseAccept:
    case MessageType::EventInvitationResponseReject:
      return deliver(topic, parse_invitation_message(payload), handlers.invitation);
    case MessageType::Presence:
      return deliver(topic, parse_presence_message(payload), handlers.presence);
    case MessageType::Revoke: return deliver(topic, parse_revoke_message(payload), handlers.revoke);
    case MessageType::ChatMarker:
      return deliver(topic, parse_chat_marker(payload), handlers.marker);
    case MessageType::Typing: return deliver(topic, parse_typing_message(payload), handlers.typing);
    case MessageType::Membership:
      return deliver(topic, parse_room_membership_message(payload), handlers.membership);
    case MessageType::CreateGroup:
    case MessageType::DeleteGroup:
    case MessageType::AddUsersToGroup:
    case MessageType::RemoveUsersFromGroup:
      return deliver(topic, parse_group_crud_message(payload), handlers.group);
    // These kinds have no record reader here; they reach only raw, and without it they are dropped
    // silently.
    case MessageType::PinMsg:
    case MessageType::EnterGroup:
    case MessageType::DeleteFriend:
    case MessageType::BlockFriend:
    case MessageType::UpdateArchive:
      if (handlers.raw) handlers.raw(topic, payload);
      return;
    default:  // the chat kinds, handled above
      return;
  }
}

}  // namespace welk_core::im_core
