/*
 * Declares the 27 kinds of IM message and gives their wire names to the JSON reader through a
 * JsonEnum specialization. to_string turns a kind back into its name by indexing that same table
 * with the enum's numeric value, so the table doubles as the reverse map.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

// The kind of an IM message, travelling on the wire by name.
enum class MessageType : std::uint8_t {
  // Values count up from 0 in declaration order. to_string relies on each value equalling the
  // index of its entry in variants.
  ChatText,
  ChatImage,
  ChatVideo,
  ChatAudio,
  ChatDocument,
  ChatLocation,
  ChatContact,
  ChatShake,
  ChatSystem,
  ChatRssNews,
  EventInvitationRequest,
  EventInvitationResponseAccept,
  EventInvitationResponseReject,
  Presence,
  Revoke,
  PinMsg,
  ChatMarker,
  Typing,
  EnterGroup,
  Membership,
  CreateGroup,
  DeleteGroup,
  DeleteFriend,
  BlockFriend,
  AddUsersToGroup,
  RemoveUsersFromGroup,
  UpdateArchive,
};

// The wire name.
std::string_view to_string(MessageType type);

}  // namespace welk_core::im_core

namespace welk_core::util {

// Each entry pairs the exact wire name with its kind. ChatText is at index 0, so
// to_string(MessageType::ChatText) reads variants[0].first, which is "ChatText".
template <>
struct JsonEnum<im_core::MessageType> {
  using M = im_core::MessageType;
  // The size must equal the number of enumerators. A new kind goes at the same position in both
  // lists, or to_string returns another kind's name.
  static constexpr std::array<std::pair<std::string_view, M>, 27> variants{{
      {"ChatText", M::ChatText},
      {"ChatImage", M::ChatImage},
      {"ChatVideo", M::ChatVideo},
      {"ChatAudio", M::ChatAudio},
      {"ChatDocument", M::ChatDocument},
      {"ChatLocation", M::ChatLocation},
      {"ChatContact", M::ChatContact},
      {"ChatShake", M::ChatShake},
      {"ChatSystem", M::ChatSystem},
      {"ChatRssNews", M::ChatRssNews},
      {"EventInvitationRequest", M::EventInvitationRequest},
      {"EventInvitationResponseAccept", M::EventInvitationResponseAccept},
      {"EventInvitationResponseReject", M::EventInvitationResponseReject},
      {"Presence", M::Presence},
      {"Revoke", M::Revoke},
      {"PinMsg", M::PinMsg},
      {"ChatMarker", M::ChatMarker},
      {"Typing", M::Typing},
      {"EnterGroup", M::EnterGroup},
      {"Membership", M::Membership},
      {"CreateGroup", M::CreateGroup},
      {"DeleteGroup", M::DeleteGroup},
      {"DeleteFriend", M::DeleteFriend},
      {"BlockFriend", M::BlockFriend},
      {"AddUsersToGroup", M::AddUsersToGroup},
      {"RemoveUsersFromGroup", M::RemoveUsersFromGroup},
      {"UpdateArchive", M::UpdateArchive},
  }};
};

}  // namespace welk_core::util
