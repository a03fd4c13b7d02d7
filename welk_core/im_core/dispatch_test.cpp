/*
 * Tests routing through dispatch_incoming_message with a Recording whose callbacks append "slot
 * detail" to a list, so each case states exactly which callbacks ran. Tables cover routing by
 * header type and board-sync sender, the archive topics, and the log line for each kind of drop,
 * including how a huge reason is cut. A last test uses a real broker and publisher to check that a
 * queued backlog is handled promptly.
 */
#include "welk_core/im_core/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "welk_core/im_core/im_core.hpp"
#include "welk_core/im_core/im_core_test_support.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::im_core {
namespace {

// text_json is spliced in raw, so the caller supplies the quotes or an escaped JSON string.
std::string chat_payload(const std::string& type, const std::string& from_id,
                         const std::string& text_json) {
  return R"({"id":"m1","type":")" + type + R"(","fromId":")" + from_id +
         R"(","fromName":"Ann","text":)" + text_json + R"(,"roomId":"r"})";
}

// Reads as a board-sync envelope, a package object plus text; the board_sync slot shows the text
// and the package rewritten as JSON.
const std::string envelope_text = R"("{\"package\":{\"id\":\"b1\"},\"text\":\"内容更新\"}")";

// Every callback set, each noting "slot detail".
struct Recording {
  MessageHandlers h;
  std::vector<std::string> calls;

  // Passing false leaves board_sync unset, so the envelope falls back to the chat callback.
  explicit Recording(bool with_board_sync = true) {
    h.chat = [this](ChatMessage m) { calls.push_back("chat " + m.text); };
    h.news = [this](RssNewsMessage m) { calls.push_back("news " + m.text); };
    h.presence = [this](PresenceMessage m) { calls.push_back("presence " + m.header.id); };
    h.typing = [this](TypingMessage m) { calls.push_back("typing " + m.header.id); };
    h.invitation = [this](InvitationMessage m) { calls.push_back("invitation " + m.header.id); };
    h.revoke = [this](RevokeMessage m) { calls.push_back("revoke " + m.header.id); };
    h.group = [this](GroupCrudMessage m) { calls.push_back("group " + m.name); };
    h.membership = [this](RoomMembershipMessage m) {
      calls.push_back("membership " + m.header.id);
    };
    h.marker = [this](ChatMarkerMessage m) { calls.push_back("marker " + m.reference_id); };
    h.raw = [this](std::string topic, std::string payload) {
      calls.push_back("raw " + topic + " " + payload);
    };
    if (with_board_sync) {
      h.board_sync = [this](ZavikMessage m) {
        calls.push_back("board_sync " + m.from_name + " " + m.text + " " + m.package);
      };
    }
  }

  // Classifies the topic as the event loop does, then returns every call so far, which for a fresh
  // Recording is just this dispatch's.
  std::vector<std::string> dispatch(const std::string& topic, const std::string& payload) {
    dispatch_incoming_message(h, classify_topic(topic), topic, payload);
    return calls;
  }
};

using Calls = std::vector<std::string>;

TEST(Dispatch, RoutesByTheHeaderTypeAndTheBoardSyncSender) {
  // An unreadable header ("hello" or an unknown type name) goes to raw. A board-sync sender with
  // plain text, or a capitalised prefix, yields a plain chat. ChatSystem counts as a chat, and the
  // bare prefix is enough. Records that fail their own read, like Typing without isTyping or a
  // marker with an upper-case status, leave no call.
  const struct {
    std::string payload;
    Calls expected;
  } cases[] = {
      {"hello", {"raw messages/r1 hello"}},
      {chat_payload("ChatText", "zavik_42", envelope_text),
       {R"(board_sync Ann 内容更新 {"id":"b1"})"}},
      {chat_payload("ChatSystem", "zavik_", envelope_text),
       {R"(board_sync Ann 内容更新 {"id":"b1"})"}},
      {chat_payload("ChatText", "zavik_42", R"("just words")"), {"chat just words"}},
      {chat_payload("ChatText", "Zavik_1", envelope_text),
       {R"(chat {"package":{"id":"b1"},"text":"内容更新"})"}},
      {chat_payload("ChatRssNews", "feed", R"("news")"), {"news news"}},
      {R"({"id":"m","type":"PinMsg"})", {R"(raw messages/r1 {"id":"m","type":"PinMsg"})"}},
      {R"({"id":"p","type":"Presence","presenceType":"Away"})", {"presence p"}},
      {R"({"id":"t","type":"Typing","isTyping":true})", {"typing t"}},
      {R"({"id":"i","type":"EventInvitationResponseReject","invitationMessageType":"INFO"})",
       {"invitation i"}},
      {R"({"id":"r","type":"Revoke"})", {"revoke r"}},
      {R"({"id":"g","type":"RemoveUsersFromGroup","name":"G","members":[]})", {"group G"}},
      {R"({"id":"s","type":"Membership","roomId":"r"})", {"membership s"}},
      {R"({"id":"k","type":"ChatMarker","referenceId":"m9","status":"read"})", {"marker m9"}},
      // A kind whose record does not read is dropped.
      {R"({"id":"t","type":"Typing"})", {}},
      {R"({"id":"k","type":"ChatMarker","referenceId":"m9","status":"READ"})", {}},
      {R"({"id":"m","type":"UpdateArchive","x":[1]})",
       {R"(raw messages/r1 {"id":"m","type":"UpdateArchive","x":[1]})"}},
      // Readable header, unreadable chat record: dropped.
      {R"({"id":"m","type":"ChatText","text":"no room"})", {}},
      // An unknown type name is an unreadable header.
      {R"({"id":"m","type":"Shout"})", {R"(raw messages/r1 {"id":"m","type":"Shout"})"}},
  };
  for (const auto& c : cases) {
    // A fresh Recording per case keeps earlier calls out of the comparison.
    Recording recording;
    EXPECT_EQ(recording.dispatch("messages/r1", c.payload), c.expected) << c.payload;
  }
}

TEST(Dispatch, WithoutABoardSyncCallbackTheEnvelopeIsAnOrdinaryChat) {
  Recording recording(false);
  EXPECT_EQ(
      recording.dispatch("messages/zavik_42", chat_payload("ChatText", "zavik_42", envelope_text)),
      Calls{R"(chat {"package":{"id":"b1"},"text":"内容更新"})"});
}

TEST(Dispatch, ArchiveTopicsGoToTheirRawCallbacksOnlyWhenSet) {
  const std::string chat = chat_payload("ChatText", "u", R"("hi")");
  // Without archive callbacks, an archive topic is read by its header like any other.
  Recording unset;
  EXPECT_EQ(unset.dispatch("archivesrooms/dev", chat), Calls{"chat hi"});

  Recording set;
  set.h.archive_rooms = [&set](std::string topic, std::string payload) {
    set.calls.push_back("rooms " + topic + " " + payload);
  };
  set.h.archive_myid = [&set](std::string topic, std::string) {
    set.calls.push_back("myid " + topic);
  };
  set.dispatch("archivesrooms/dev", chat);
  set.dispatch("Archives/MyId/dev", "x");
  // This topic is not classified as the rooms archive, so its payload is read as a chat.
  set.dispatch("archivesrooms/new/dev", chat);
  EXPECT_EQ(set.calls,
            (Calls{"rooms archivesrooms/dev " + chat, "myid Archives/MyId/dev", "chat hi"}));
}

TEST(Dispatch, AnUnreadableMessageIsDroppedWithItsReasonInTheLog) {
  util::LogCapture log("welk_core::im_core::event_loop");
  // The prefix before the brackets is 59 characters, so the first bracket is at column 60. The
  // 127th bracket, at column 186, is where the reader stops.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string dropped = "WARN Incoming message on 'messages/r1' dropped: ";
  // The marker row has a readable header but a record reader that yields an empty optional, so the
  // fixed text is logged with no position.
  const struct {
    std::string payload;
    std::string line;
  } cases[] = {
      {R"({"id":"m","type":"ChatText","text":"x","roomId":"r","deep":)" + deep + "}",
       dropped + "recursion limit exceeded at line 1 column 186"},
      {R"({"id":"m","type":"ChatText","text":"no room"})",
       dropped + "missing field `roomId` at line 1 column 45"},
      {"hello", dropped + "expected value at line 1 column 1"},
      {R"({"id":"k","type":"ChatMarker","referenceId":"m9","status":"READ"})",
       dropped + "not a readable record of its type"},
  };
  for (const auto& c : cases) {
    Recording recording(false);
    // With raw cleared, unreadable headers are logged instead of handed on.
    recording.h.raw = nullptr;
    EXPECT_EQ(recording.dispatch("messages/r1", c.payload), Calls{});
    EXPECT_EQ(log.lines().back(), c.line) << c.payload;
  }
}

TEST(Dispatch, ALargeValueInTheReasonOfADropIsCutInTheLog) {
  util::LogCapture log("welk_core::im_core::event_loop");
  // A 1 MiB type name makes the unknown-variant reason huge. The log keeps 183 characters of it
  // before "… (", and the whole line stays under 400 bytes.
  const std::string kind(1 << 20, 'k');
  Recording recording(false);
  recording.h.raw = nullptr;
  EXPECT_EQ(recording.dispatch("messages/r1", R"({"id":"m","type":")" + kind + "\"}"), Calls{});
  const std::string line = log.lines().back();
  EXPECT_TRUE(line.starts_with("WARN Incoming message on 'messages/r1' dropped: unknown variant `" +
                               std::string(183, 'k') + "… ("))
      << line.substr(0, 300);
  EXPECT_LT(line.size(), 400u);
}

TEST(IncomingDispatch, AFullQueueThatGetsRoomHasTheEventLoopReadAtOnce) {
  // Each message is read only once the one before it was handled, which wakes the event loop.
  // Woken then, the whole backlog goes by in moments; left to its own pauses between polls, the
  // event loop would read one message per pause, and the backlog would outlast the wait below
  // many times over.
  transport::MosquittoBroker broker;
  auto config = im_config_with_host(im_config_default(), "127.0.0.1");
  config.port = broker.port();
  config = im_config_with_client_id(std::move(config), "vesk_dev");
  ImCore core(std::move(config));
  constexpr std::size_t total = 300;
  std::atomic<std::size_t> handled{0};
  MessageHandlers handlers;
  // Lines such as "m0" are not JSON, so each is an unreadable header and reaches raw, which only
  // counts it.
  handlers.raw = [&](std::string, std::string) { ++handled; };
  ImCoreInternals::set_handlers(core, std::move(handlers));
  ASSERT_TRUE(core.connect_mqtt_transport());
  ASSERT_TRUE(core.subscribe_topic("in/#", 1));
  // The broker reports a subscription by client id, QoS and filter, which is what this waits for
  // before publishing.
  ASSERT_TRUE(broker.wait_for_subscription("vesk_dev 1 in/#"));

  util::TempDir dir;
  const auto lines = dir.path() / "lines";
  {
    std::ofstream out(lines);
    // The publisher's -l option sends each input line as its own message, so the file yields 300
    // messages at QoS 1.
    for (std::size_t i = 0; i < total; ++i) out << "m" << i << "\n";
  }
  transport::run_program({"sh", "-c",
                          "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                              " -q 1 -t in/1 -l < " + lines.string()});
  // The count is printed if the wait runs out before all 300 are handled.
  EXPECT_TRUE(util::eventually([&] { return handled == total; })) << handled;
  ASSERT_TRUE(core.disconnect_mqtt_transport());
}

}  // namespace
}  // namespace welk_core::im_core
