#include "gant/tui/key_decoder.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Events = std::vector<InputEvent>;
constexpr KeyModifiers kCtrl = KeyModifiers::Control;
constexpr KeyModifiers kAlt = KeyModifiers::Alt;
constexpr KeyModifiers kShift = KeyModifiers::Shift;

KeyEvent key(KeyCode c, KeyModifiers m = {}) { return KeyEvent::key(c, m); }
KeyEvent ch(char32_t c, KeyModifiers m = {}) { return KeyEvent::character(c, m); }

Events decode(std::initializer_list<std::string_view> reads) {
  KeyDecoder decoder;
  Events out;
  for (std::string_view r : reads) {
    decoder.feed(r);
    while (auto e = decoder.next()) out.push_back(*e);
  }
  return out;
}

TEST(KeyDecoder, DecodesWhatXtermAndTmuxSend) {
  struct Case {
    const char* what;
    std::string bytes;
    Events want;
  } cases[] = {
      {"text", "aZ\xE4\xBD\xA0", {ch(U'a'), ch(U'Z'), ch(U'\u4F60')}},
      {"enter", "\r", {key(KeyCode::Enter)}},
      {"tab", "\t", {key(KeyCode::Tab)}},
      {"backspace 7f", "\x7f", {key(KeyCode::Backspace)}},
      {"backspace 08", "\x08", {key(KeyCode::Backspace)}},
      {"ctrl+s", "\x13", {ch(U's', kCtrl)}},
      {"ctrl+p", "\x10", {ch(U'p', kCtrl)}},
      {"ctrl+space", std::string(1, '\0'), {ch(U' ', kCtrl)}},
      {"alt+x", "\x1bx", {ch(U'x', kAlt)}},
      {"alt+ctrl+s", "\x1b\x13", {ch(U's', kCtrl | kAlt)}},
      {"esc alone", "\x1b", {key(KeyCode::Esc)}},
      {"esc esc", "\x1b\x1b", {key(KeyCode::Esc), key(KeyCode::Esc)}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(KeyCode::Up), key(KeyCode::Down), key(KeyCode::Right), key(KeyCode::Left)}},
      {"application arrows", "\x1bOA\x1bOD", {key(KeyCode::Up), key(KeyCode::Left)}},
      {"ctrl+left (tmux)", "\x1b[1;5D", {key(KeyCode::Left, kCtrl)}},
      {"ctrl+right", "\x1b[1;5C", {key(KeyCode::Right, kCtrl)}},
      {"shift+alt+up", "\x1b[1;4A", {key(KeyCode::Up, kShift | kAlt)}},
      {"home and end (tmux)", "\x1b[1~\x1b[4~", {key(KeyCode::Home), key(KeyCode::End)}},
      {"home and end (xterm)",
       "\x1b[H\x1b[F\x1bOH\x1bOF",
       {key(KeyCode::Home), key(KeyCode::End), key(KeyCode::Home), key(KeyCode::End)}},
      {"insert delete pages",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {key(KeyCode::Insert), key(KeyCode::Delete), key(KeyCode::PageUp), key(KeyCode::PageDown)}},
      {"ctrl+delete", "\x1b[3;5~", {key(KeyCode::Delete, kCtrl)}},
      {"f1-f4 (ss3)", "\x1bOP\x1bOS", {KeyEvent::function_key(1), KeyEvent::function_key(4)}},
      {"f5 f6 f10 f11 f12",
       "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {KeyEvent::function_key(5), KeyEvent::function_key(6), KeyEvent::function_key(10),
        KeyEvent::function_key(11), KeyEvent::function_key(12)}},
      {"ctrl+f1", "\x1b[1;5P", {KeyEvent::function_key(1, kCtrl)}},
      {"back-tab", "\x1b[Z", {key(KeyCode::BackTab, kShift)}},
      {"paste", "\x1b[200~hello\rq\x1b[201~x", {NonKeyEvent{NonKeyEvent::Paste}, ch(U'x')}},
      {"sgr mouse",
       "\x1b[<0;10;5M\x1b[<0;10;5m",
       {NonKeyEvent{NonKeyEvent::Mouse}, NonKeyEvent{NonKeyEvent::Mouse}}},
      {"x10 mouse", "\x1b[M !!q", {NonKeyEvent{NonKeyEvent::Mouse}, ch(U'q')}},
      {"focus",
       "\x1b[I\x1b[O",
       {NonKeyEvent{NonKeyEvent::FocusGained}, NonKeyEvent{NonKeyEvent::FocusLost}}},
      {"unknown sequences dropped", "\x1b[99~\x1b[?1;2c\x1b[5uq", {ch(U'q')}},
      {"invalid utf-8 dropped",
       "\xFF"
       "a\xE4\xBD",
       {ch(U'a')}},  // the cut character waits
      {"C1 control dropped",
       "\xC2\x9B"
       "b",
       {ch(U'b')}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode({c.bytes}), c.want) << c.what;
}

TEST(KeyDecoder, JoinsSequencesSplitAcrossReads) {
  EXPECT_EQ(decode({"\x1b[1;", "5D"}), Events{key(KeyCode::Left, kCtrl)});
  EXPECT_EQ(decode({"\x1b[", "A"}), Events{key(KeyCode::Up)});
  EXPECT_EQ(decode({"\x1bO", "P"}), Events{KeyEvent::function_key(1)});
  EXPECT_EQ(decode({"\xE4", "\xBD\xA0"}), Events{ch(U'\u4F60')});
  EXPECT_EQ(decode({"\x1b[200~abc", "def\x1b[2", "01~"}), Events{NonKeyEvent{NonKeyEvent::Paste}});
  EXPECT_EQ(decode({"\x1b[M ", "!!"}), Events{NonKeyEvent{NonKeyEvent::Mouse}});
  // An ESC that ends a read is the Esc key, even when more follows in the next read.
  EXPECT_EQ(decode({"a\x1b", "b"}), (Events{ch(U'a'), key(KeyCode::Esc), ch(U'b')}));
}

}  // namespace
}  // namespace gant::tui
