#include "welk_core/im_core/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace welk_core::im_core {
namespace {

std::string chat_payload(const std::string& type, const std::string& from_id,
                         const std::string& text_json) {
  return R"({"id":"m1","type":")" + type + R"(","fromId":")" + from_id +
         R"(","fromName":"Ann","text":)" + text_json + R"(,"roomId":"r"})";
}

const std::string envelope_text = R"("{\"package\":{\"id\":\"b1\"},\"text\":\"内容更新\"}")";

// Every callback set, each noting "slot detail".
struct Recording {
  HandlerTable table;
  std::vector<std::string> calls;

  explicit Recording(bool with_board_sync = true) {
    auto& h = table.handlers;
    h.chat = [this](ChatMessage m) { calls.push_back("chat " + m.text); };
    h.news = [this](RssNewsMessage m) { calls.push_back("news " + m.text); };
    h.raw = [this](std::string topic, std::string payload) {
      calls.push_back("raw " + topic + " " + payload);
    };
    if (with_board_sync) {
      h.board_sync = [this](ZavikMessage m) {
        calls.push_back("board_sync " + m.from_name + " " + m.text + " " + m.package);
      };
    }
  }

  std::vector<std::string> dispatch(const std::string& topic, const std::string& payload) {
    dispatch_incoming_message(table, classify_topic(topic), topic, payload);
    return calls;
  }
};

using Calls = std::vector<std::string>;

TEST(Dispatch, RoutesByTheHeaderTypeAndTheBoardSyncSender) {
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
      {R"({"id":"m","type":"UpdateArchive","x":[1]})",
       {R"(raw messages/r1 {"id":"m","type":"UpdateArchive","x":[1]})"}},
      // Readable header, unreadable chat record: dropped.
      {R"({"id":"m","type":"ChatText","text":"no room"})", {}},
      // An unknown type name is an unreadable header.
      {R"({"id":"m","type":"Shout"})", {R"(raw messages/r1 {"id":"m","type":"Shout"})"}},
  };
  for (const auto& c : cases) {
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
  Recording unset;
  EXPECT_EQ(unset.dispatch("archivesrooms/dev", chat), Calls{"chat hi"});

  Recording set;
  set.table.handlers.archive_rooms = [&set](std::string topic, std::string payload) {
    set.calls.push_back("rooms " + topic + " " + payload);
  };
  set.table.handlers.archive_myid = [&set](std::string topic, std::string) {
    set.calls.push_back("myid " + topic);
  };
  set.dispatch("archivesrooms/dev", chat);
  set.dispatch("Archives/MyId/dev", "x");
  set.dispatch("archivesrooms/new/dev", chat);
  EXPECT_EQ(set.calls,
            (Calls{"rooms archivesrooms/dev " + chat, "myid Archives/MyId/dev", "chat hi"}));
}

}  // namespace
}  // namespace welk_core::im_core
