#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/im_core/connection_status.hpp"
#include "welk_core/im_core/other_messages.hpp"
#include "welk_core/im_core/rss_news_message.hpp"

namespace welk_core::im_core {

// Callbacks for incoming messages, one per kind. Each takes its record by value and runs on the
// event-loop thread, within the read of the broker's packets: what it keeps before it returns
// survives a crash, and while it runs nothing else is read or sent, so it must return quickly
// (hand the rest of its work on to a thread of its own).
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
  // Every change of the connection's state, from the event-loop thread.
  std::function<void(ConnectionStatus)> connection;
};

// The table as the threads share it. A caller takes the current table and calls from it without
// any lock held, so a callback may publish or register; a change replaces the whole table, and
// a call in progress finishes with the table it started with.
class HandlerTable {
 public:
  std::shared_ptr<const MessageHandlers> current() const {
    std::lock_guard lock(mutex_);
    return handlers_;
  }
  void change(const std::function<void(MessageHandlers&)>& edit) {
    std::lock_guard lock(mutex_);
    auto changed = std::make_shared<MessageHandlers>(*handlers_);
    edit(*changed);
    handlers_ = std::move(changed);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const MessageHandlers> handlers_ = std::make_shared<const MessageHandlers>();
};

}  // namespace welk_core::im_core
