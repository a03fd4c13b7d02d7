#pragma once

#include <functional>
#include <shared_mutex>
#include <string>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/im_core/other_messages.hpp"
#include "welk_core/im_core/rss_news_message.hpp"

namespace welk_core::im_core {

// Callbacks for incoming messages, one per kind. Each takes its record by value and runs on the
// thread that dispatches; it must return quickly (hand work on to a thread of its own).
struct MessageHandlers {
  // Chat kinds ChatText to ChatSystem that do not go to `board_sync`.
  std::function<void(ChatMessage)> chat;
  std::function<void(PresenceMessage)> presence;
  std::function<void(TypingMessage)> typing;
  // EventInvitationRequest, EventInvitationResponseAccept, EventInvitationResponseReject.
  std::function<void(InvitationMessage)> invitation;
  std::function<void(RevokeMessage)> revoke;
  // CreateGroup, DeleteGroup, AddUsersToGroup, RemoveUsersFromGroup.
  std::function<void(GroupCrudMessage)> group;
  std::function<void(RoomMembershipMessage)> membership;
  std::function<void(RssNewsMessage)> news;
  // Every publish on an ArchiveRooms or ArchiveMyId topic: topic and payload text.
  std::function<void(std::string, std::string)> archive_rooms;
  std::function<void(std::string, std::string)> archive_myid;
  // Chat messages from a "zavik_" sender that carry a board-sync envelope.
  std::function<void(ZavikMessage)> board_sync;
  std::function<void(ChatMarkerMessage)> marker;
  // Payloads without a readable header, and the kinds that have no record.
  std::function<void(std::string, std::string)> raw;
};

// The table behind its lock: dispatch reads it (and calls a callback) under the shared lock,
// registration replaces a callback under the exclusive one.
struct HandlerTable {
  mutable std::shared_mutex mutex;
  MessageHandlers handlers;
};

}  // namespace welk_core::im_core
