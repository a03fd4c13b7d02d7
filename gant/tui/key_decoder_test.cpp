#include "gant/tui/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace gant::tui {
namespace {

using Events = std::vector<InputEvent>;
constexpr KeyModifiers kCtrl = KeyModifiers::Control;
constexpr KeyModifiers kAlt = KeyModifiers::Alt;
constexpr KeyModifiers kShift = KeyModifiers::Shift;

KeyEvent key(KeyCode c, KeyModifiers m = {}) { return KeyEvent::key(c, m); }
KeyEvent ch(char32_t c, KeyModifiers m = {}) { return KeyEvent::character(c, m); }

using Clock = KeyDecoder::Clock;
const Clock::time_point t0{};
constexpr auto ms = [](int n) { return std::chrono::milliseconds(n); };
// Longer than every wait.
const Clock::duration pause = std::max({KeyDecoder::sequence_wait, KeyDecoder::split_wait,
                                        KeyDecoder::paste_wait, KeyDecoder::skip_wait}) +
                              ms(1);

PasteEvent paste(std::string text) { return PasteEvent{std::move(text)}; }

Events drain(KeyDecoder& decoder) {
  Events out;
  while (auto e = decoder.next()) out.push_back(std::move(*e));
  return out;
}

// The reads fed one after another, at one moment or, with `paused`, each after a pause in which
// nothing more came; in the end nothing more comes.
Events decode(const std::vector<std::string>& reads, bool paused = false) {
  KeyDecoder decoder;
  Clock::time_point now = t0;
  for (const std::string& r : reads) {
    if (paused) {
      now += pause;
      decoder.expire(now);
    }
    decoder.feed(r, now);
  }
  decoder.expire(now + pause);
  EXPECT_EQ(decoder.time_to_expiry(now + pause), std::nullopt) << "bytes left waiting";
  return drain(decoder);
}

struct Case {
  const char* what;
  std::string bytes;
  Events want;
};

// What xterm and tmux send, and what must come of it.
// Clipboard text as a terminal replies it, keys among its letters.
std::string base64_run(std::size_t n) {
  std::string out;
  while (out.size() < n) out += "ZHlxbmVzCg+/";
  out.resize(n);
  return out;
}

std::vector<Case> terminal_bytes() {
  return {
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
      {"alt+chinese", "\x1b\xE4\xBD\xA0", {ch(U'\u4F60', kAlt)}},
      // Alt with a string's introducer and the keys typed after it, in one read: no reply's shape.
      {"alt+] and a letter", "\x1b]q", {ch(U']', kAlt), ch(U'q')}},
      {"alt+] and enter", "\x1b]\r", {ch(U']', kAlt), key(KeyCode::Enter)}},
      {"alt+] and digits", "\x1b]52q", {ch(U']', kAlt), ch(U'5'), ch(U'2'), ch(U'q')}},
      {"alt+P and ctrl+c", "\x1bP\x03", {ch(U'P', kAlt), ch(U'c', kCtrl)}},
      {"alt+P and digits", "\x1bP1x", {ch(U'P', kAlt), ch(U'1'), ch(U'x')}},
      {"alt+X and a letter", "\x1bXd", {ch(U'X', kAlt), ch(U'd')}},
      {"alt+_ and a letter", "\x1b_y", {ch(U'_', kAlt), ch(U'y')}},
      {"alt+_ and G", "\x1b_Gq", {ch(U'_', kAlt), ch(U'G'), ch(U'q')}},
      {"alt+^ and a letter", "\x1b^q", {ch(U'^', kAlt), ch(U'q')}},
      {"alt+] and an arrow", "\x1b]\x1b[A", {ch(U']', kAlt), key(KeyCode::Up)}},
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
      {"paste", "\x1b[200~hello\rq\x1b[201~x", {paste("hello\nq"), ch(U'x')}},
      {"paste of line breaks, tabs and controls",
       "\x1b[200~a\r\nb\rc\nd\te\x01\x1b\xC2\x9B\xFF\xE4\xBD\xA0\x1b[201~",
       {paste("a\nb\nc\nd\te\u4F60")}},
      {"empty paste", "\x1b[200~\x1b[201~q", {ch(U'q')}},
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
       {ch(U'a')}},
      {"C1 control dropped",
       "\xC2\x85"
       "b",
       {ch(U'b')}},
      {"8-bit paste",
       "\xC2\x9B"
       "200~dy\rq\xC2\x9B"
       "201~x",
       {paste("dy\nq"), ch(U'x')}},
      {"8-bit CSI",
       "\xC2\x9B"
       "A\xC2\x9B"
       "1;5D",
       {key(KeyCode::Up), key(KeyCode::Left, kCtrl)}},
      {"cursor position report", "\x1b[12;40Rq", {ch(U'q')}},
      {"ctrl+f3 keeps its form",
       "\x1b[1;5R\x1bOR",
       {KeyEvent::function_key(3, kCtrl), KeyEvent::function_key(3)}},
      {"over-long CSI dropped", "\x1b[" + std::string(70, '1') + ";5~x", {ch(U'x')}},
      {"over-long SS3 dropped", "\x1bO" + std::string(70, '1') + "Px", {ch(U'x')}},
  };
}

// Terminal strings: nothing of them is a key, however long.
std::vector<Case> terminal_strings() {
  return {
      {"title string up to BEL", "\x1b]0;dyqxnes\x07q", {ch(U'q')}},
      {"colour reply up to ESC \\", "\x1b]11;rgb:0000/0000/0000\x1b\\a", {ch(U'a')}},
      {"dcs and apc replies",
       "\x1bP1$r0m\x1b\\\x1bP>|term 3.3\x1b\\\x1bP!|7E565445\x1b\\\x1b_Gi=1;OK\x1b\\"
       "b",
       {ch(U'b')}},
      {"string cancelled by CAN",
       "\x1b]0;ab\x18"
       "c",
       {ch(U'c')}},
      {"string cut short by a key", "\x1b]0;ab\x1b[A", {key(KeyCode::Up)}},
      {"string ended by SUB",
       "\x1b]0;dy\x1a"
       "c",
       {ch(U'c')}},
      {"clipboard reply over 4,096 bytes", "\x1b]52;c;" + base64_run(4100) + "\x07x", {ch(U'x')}},
      {"8-bit OSC, DCS, APC, PM and SOS",
       "\xC2\x9D"
       "0;dq\x07\xC2\x90"
       "1$r0m\x1b\\\xC2\x9F"
       "dy\x07\xC2\x9E"
       "q\x07\xC2\x98"
       "q\x07"
       "b",
       {ch(U'b')}},
      // U+041C ends in 0x9C too: only U+009C is the 8-bit terminator.
      {"8-bit terminator",
       "\x1b]0;\xD0\x9C"
       "dy\xC2\x9C"
       "b",
       {ch(U'b')}},
  };
}

std::vector<Case> all_cases() {
  std::vector<Case> cases = terminal_bytes();
  for (auto& c : terminal_strings()) cases.push_back(std::move(c));
  return cases;
}

TEST(KeyDecoder, DecodesWhatXtermAndTmuxSend) {
  for (const auto& c : all_cases()) EXPECT_EQ(decode({c.bytes}), c.want) << c.what;
}

// However the reads cut the bytes, as long as the next read follows within the wait.
TEST(KeyDecoder, ReadsThatFollowWithinTheWaitDecodeAsOne) {
  for (const auto& c : all_cases()) {
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(decode({c.bytes.substr(0, at), c.bytes.substr(at)}), c.want)
          << c.what << " cut at " << at;
  }
}

// After a pause nothing of the first read waits for the second or takes bytes of it: each read
// decodes as if it came alone. (The rest of a paste stays pasted and a string goes on: see
// TimedReads.)
TEST(KeyDecoder, ReadsAfterAPauseDecodeApart) {
  for (const auto& c : terminal_bytes()) {
    if (c.bytes.find("200~") != std::string::npos) continue;  // a paste, in either form
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      const std::string first = c.bytes.substr(0, at), second = c.bytes.substr(at);
      Events want = decode({first});
      for (auto& e : decode({second})) want.push_back(e);
      EXPECT_EQ(decode({first, second}, true), want) << c.what << " cut at " << at;
    }
  }
}

TEST(KeyDecoder, ACutOffSequenceIsTakenAsTypedOnceItWaitedItsTime) {
  const struct {
    const char* what;
    std::vector<std::string> reads;
    Events want;
  } cases[] = {
      {"esc, then [A typed", {"\x1b", "[A"}, {key(KeyCode::Esc), ch(U'['), ch(U'A')}},
      {"alt+[ keeps the key after it", {"\x1b[", "x"}, {ch(U'[', kAlt), ch(U'x')}},
      {"alt+[ then q", {"\x1b[", "q"}, {ch(U'[', kAlt), ch(U'q')}},
      {"half a modified arrow",
       {"\x1b[1;", "5D"},
       {ch(U'[', kAlt), ch(U'1'), ch(U';'), ch(U'5'), ch(U'D')}},
      {"alt+O", {"\x1bO", "P"}, {ch(U'O', kAlt), ch(U'P')}},
      {"half a paste start",
       {"\x1b[20", "0~"},
       {ch(U'[', kAlt), ch(U'2'), ch(U'0'), ch(U'0'), ch(U'~')}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.reads, true), c.want) << c.what;

  // The wait counts from the read that brought the ESC.
  KeyDecoder decoder;
  decoder.feed("\x1b", t0);
  EXPECT_EQ(decoder.time_to_expiry(t0), KeyDecoder::sequence_wait);
  decoder.expire(t0 + KeyDecoder::sequence_wait - ms(1));
  EXPECT_FALSE(decoder.has_event());
  decoder.feed("O", t0 + ms(10));
  decoder.expire(t0 + KeyDecoder::sequence_wait);
  EXPECT_EQ(drain(decoder), (Events{ch(U'O', kAlt)}));
  EXPECT_EQ(decoder.time_to_expiry(t0), std::nullopt);
}

// Reads at the given times, as TerminalInput makes them: between two reads, whatever waited its
// whole wait is taken as it stands.
Events decode_at(const std::vector<std::pair<int, std::string>>& reads_at_ms) {
  KeyDecoder decoder;
  Clock::time_point now = t0;
  const auto expire_until = [&](Clock::time_point until) {
    for (auto wait = decoder.time_to_expiry(now); wait && now + *wait <= until;
         wait = decoder.time_to_expiry(now)) {
      now += *wait;
      decoder.expire(now);
    }
  };
  for (const auto& [at, bytes] : reads_at_ms) {
    expire_until(t0 + ms(at));
    now = t0 + ms(at);
    decoder.feed(bytes, now);
  }
  expire_until(Clock::time_point::max());
  EXPECT_EQ(decoder.time_to_expiry(now), std::nullopt) << "bytes left waiting";
  return drain(decoder);
}

TEST(KeyDecoder, TimedReads) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> reads;
    Events want;
  } cases[] = {
      {"an arrow split by 10 ms", {{0, "\x1b"}, {10, "[A"}}, {key(KeyCode::Up)}},
      {"esc, then [A typed later",
       {{0, "\x1b"}, {100, "[A"}},
       {key(KeyCode::Esc), ch(U'['), ch(U'A')}},
      {"a paste pausing just under its wait",
       {{0, start + "ab"}, {199, "c" + end}},
       {paste("abc")}},
      {"the rest of a stopped paste is pasted",
       {{0, start + "abc"}, {20'000, "dy" + end + "q"}},
       {paste("abc"), paste("dy"), ch(U'q')}},
      // What came is handed on at each pause.
      {"the rest of a stopped paste in pieces",
       {{0, start + "ab"}, {1500, "cd"}, {2400, "e" + end}, {2500, "q"}},
       {paste("ab"), paste("cd"), paste("e"), ch(U'q')}},
      {"keys after a paste that lost its end marker are keys, the first once nothing follows it",
       {{0, start + "pasted"}, {2000, "\x1b[B"}, {7500, "X"}, {7800, "\x13"}},
       {paste("pasted"), key(KeyCode::Down), ch(U'X'), ch(U's', kCtrl)}},
      {"keys typed quickly after a paste that lost its end marker are its rest",
       {{0, start + "pasted"}, {2000, "x"}, {2300, "y"}},
       {paste("pasted"), paste("xy")}},
      {"a paste after a paste that lost its end marker",
       {{0, start + "ab"}, {2000, "x" + start + "cd" + end}},
       {paste("ab"), ch(U'x'), paste("cd")}},
      {"a colour reply split over reads",
       {{0, "\x1b]11;rgb:0000/"}, {30, "0000/0000\x07x"}},
       {ch(U'x')}},
      {"a string terminator split over reads", {{0, "\x1b]0;t\x1b"}, {10, "\\q"}}, {ch(U'q')}},
      {"a clipboard reply pausing 1.2 s",
       {{0, "\x1b]52;c;ZHlx"}, {1200, "cQ=="}, {1300, "\x07q"}},
       {ch(U'q')}},
      {"an 8-bit introducer and its string cut apart",
       {{0, "\xC2"},
        {10,
         "\x9D"
         "0;dy"},
        {3000, "q\xC2"},
        {5000,
         "\x9C"
         "x"}},
       {ch(U'x')}},
      {"a string that never ends takes keys up to an ESC, which it takes too",
       {{0, "\x1b]0;title"}, {5000, "dq"}, {9000, "\x1b"}, {15000, "\x1b"}, {21000, "x"}},
       {key(KeyCode::Esc), ch(U'x')}},
      {"a key after an unterminated string",
       {{0, "\x1b]0;title"}, {500, "\x1b[A"}},
       {key(KeyCode::Up)}},
      {"the rest of a reply whose ESC went as Esc, in pieces",
       {{0, "\x1b"}, {3000, "]5"}, {7000, "2"}, {11000, ";c;ZHlx\x07q"}},
       {key(KeyCode::Esc), ch(U'q')}},
      {"alt+] alone is a key", {{0, "\x1b]"}, {100, "x"}}, {ch(U']', kAlt), ch(U'x')}},
      {"alt+] with nothing after it", {{0, "\x1b]"}}, {ch(U']', kAlt)}},
      {"a paste's end marker cut by a pause",
       {{0, start + "ab\x1b[20"}, {300, "1~q"}},
       {paste("ab"), ch(U'q')}},
      {"the LF of a paste's last CR alone, after a pause",
       {{0, start + "ab\r"}, {300, "\n"}, {600, "cd" + end + "q"}},
       {paste("ab\n"), paste("cd"), ch(U'q')}},
      {"the LF of a paste's last CR alone, and nothing after it",
       {{0, start + "ab\r"}, {300, "\n"}},
       {paste("ab\n")}},
      {"an LF typed well after a paste that ended in a CR is Enter",
       {{0, start + "ab\r"}, {6000, "\n"}},
       {paste("ab\n"), key(KeyCode::Enter)}},
      {"a second LF after a paste that stopped on a CR is Enter",
       {{0, start + "ab\r"}, {300, "\n"}, {600, "\n"}},
       {paste("ab\n"), key(KeyCode::Enter)}},
      // Bytes after a paste's start marker are never keys.
      {"half an end marker that is never completed", {{0, start + "ab\x1b[20"}}, {paste("ab")}},
      {"a key typed after a paste that stopped inside its end marker",
       {{0, start + "abc\x1b[20"}, {1250, "x"}},
       {paste("abc"), ch(U'x')}},
      {"keys typed together after a paste that stopped inside its end marker",
       {{0, start + "ab\x1b[20"}, {1000, "dy"}},
       {paste("ab"), ch(U'd'), ch(U'y')}},
      {"an arrow after a paste that stopped inside a character",
       {{0, start + "ab\xC3"}, {1000, "\x1b[A"}},
       {paste("ab"), key(KeyCode::Up)}},
      {"a key typed seconds after a paste whose end marker never came",
       {{0, start + "pasted"}, {4000, "x"}},
       {paste("pasted"), ch(U'x')}},
      {"Esc typed after a paste whose end marker never came",
       {{0, start + "pasted"}, {1000, "\x1b"}},
       {paste("pasted"), key(KeyCode::Esc)}},
      {"a piece of one key between two pauses is the paste's",
       {{0, start + "ab"}, {1000, "x"}, {2000, "cd" + end}, {2100, "q"}},
       {paste("ab"), paste("xcd"), ch(U'q')}},
      {"an ESC between two pauses begins the paste's end marker",
       {{0, start + "ab"}, {1500, "\x1b"}, {3000, "[201~"}, {3100, "q"}},
       {paste("ab"), ch(U'q')}},
      {"a key held after a paste's pause, then a new paste",
       {{0, start + "ab"}, {1000, "x"}, {2000, start + "cd" + end}},
       {paste("ab"), ch(U'x'), paste("cd")}},
      {"a paste that went on takes a key's worth of its rest as text",
       {{0, start + "ab"}, {1500, "cd"}, {3000, "e"}, {4500, "\r"}, {6000, "f" + end}},
       {paste("ab"), paste("cd"), paste("e"), paste("\n"), paste("f")}},
      {"a character cut by a pause is completed however late",
       {{0, start + "ab\xC3"}, {40000, "\xBC" + end}},
       {paste("ab"), paste("\u00FC")}},
      {"a key typed a minute after a paste that went on was cut",
       {{0, start + "ab"}, {1500, "cd"}, {63000, "x"}},
       {paste("ab"), paste("cd"), ch(U'x')}},
      {"keys typed together a minute after a paste was cut",
       {{0, start + "ab"}, {61000, "dy"}},
       {paste("ab"), ch(U'd'), ch(U'y')}},
      // A paste that a read of typed keys went on with wrongly: Esc, then the next key acts.
      {"Esc after a paste that went on lets the next key act",
       {{0, start + "ab"}, {1500, "cd"}, {3000, "\x1b"}, {4000, "q"}},
       {paste("ab"), paste("cd"), ch(U'q')}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_at(c.reads), c.want) << c.what;
}

// Both forms of a paste's markers.
const struct {
  const char* what;
  std::string start, end;
} kPasteMarkers[] = {{"7-bit", "\x1b[200~", "\x1b[201~"},
                     {"8-bit",
                      "\xC2\x9B"
                      "200~",
                      "\xC2\x9B"
                      "201~"}};

// Consecutive pastes as one: a paste split by a pause arrives in parts that join up.
Events joined(const Events& events) {
  Events out;
  for (const InputEvent& e : events) {
    const auto* p = std::get_if<PasteEvent>(&e);
    auto* last = out.empty() ? nullptr : std::get_if<PasteEvent>(&out.back());
    if (p && last)
      last->text += p->text;
    else
      out.push_back(e);
  }
  return out;
}

// What a user typed and what the terminal replied, cut by a slow link at every byte and paused
// there: keys arrive as typed, and nothing of a reply or a paste runs as keys. Only a 7-bit
// sequence cut right after its ESC by a pause past sequence_wait reads differently (the ESC is
// Esc then), given as `after_lone_esc`.
TEST(KeyDecoder, BytesCutAndPausedAnywhereArriveAsTyped) {
  const std::string clipboard = "\x1b]52;c;" + base64_run(40) + "\x07";
  const struct {
    const char* what;
    std::string bytes;
    Events want;
    Events after_lone_esc = {};
  } cases[] = {
      {"a character of two bytes",
       "caf\xC3\xA9 o",
       {ch(U'c'), ch(U'a'), ch(U'f'), ch(U'\u00E9'), ch(U' '), ch(U'o')}},
      {"a character of four bytes and its modifier",
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
       {ch(U'\U0001F44D'), ch(U'\U0001F3FD')}},
      {"alt and a character of three bytes",
       "\x1b\xE4\xBD\xA0",
       {ch(U'\u4F60', kAlt)},
       {key(KeyCode::Esc), ch(U'\u4F60')}},
      {"alt+] and a letter",
       "\x1b]q",
       {ch(U']', kAlt), ch(U'q')},
       {key(KeyCode::Esc), ch(U']'), ch(U'q')}},
      {"alt+P and enter",
       "\x1bP\r",
       {ch(U'P', kAlt), key(KeyCode::Enter)},
       {key(KeyCode::Esc), ch(U'P'), key(KeyCode::Enter)}},
      {"alt+X and q",
       "\x1bXq",
       {ch(U'X', kAlt), ch(U'q')},
       {key(KeyCode::Esc), ch(U'X'), ch(U'q')}},
      {"alt+_ and ctrl+c",
       "\x1b_\x03",
       {ch(U'_', kAlt), ch(U'c', kCtrl)},
       {key(KeyCode::Esc), ch(U'_'), ch(U'c', kCtrl)}},
      {"a clipboard reply ended by BEL",
       clipboard + "q",
       {ch(U'q')},
       {key(KeyCode::Esc), ch(U'q')}},
      {"a colour reply ended by ESC \\",
       "\x1b]11;rgb:0000/0000/0000\x1b\\q",
       {ch(U'q')},
       {key(KeyCode::Esc), ch(U'q')}},
      {"a status string reply", "\x1bP1$r0m\x1b\\q", {ch(U'q')}, {key(KeyCode::Esc), ch(U'q')}},
      {"a graphics reply", "\x1b_Gi=1;OK\x1b\\q", {ch(U'q')}, {key(KeyCode::Esc), ch(U'q')}},
      {"an 8-bit clipboard reply ended by U+009C",
       "\xC2\x9D"
       "52;c;ZHlx\xC2\x9C"
       "q",
       {ch(U'q')}},
      {"an 8-bit status string reply",
       "\xC2\x90"
       "1$r0m\x1b\\q",
       {ch(U'q')}},
      {"an 8-bit arrow",
       "\xC2\x9B"
       "1;5Dq",
       {key(KeyCode::Left, kCtrl), ch(U'q')}},
      {"a paste",
       "\x1b[200~dy\rq\x1b[201~x",
       {paste("dy\nq"), ch(U'x')},
       {key(KeyCode::Esc), paste("dy\nq"), ch(U'x')}},
      {"an arrow",
       "\x1b[Aq",
       {key(KeyCode::Up), ch(U'q')},
       {key(KeyCode::Esc), ch(U'['), ch(U'A'), ch(U'q')}},
      {"a paste between 8-bit markers",
       "\xC2\x9B"
       "200~dy\rq\xC2\x9B"
       "201~x",
       {paste("dy\nq"), ch(U'x')}},
  };
  for (const auto& c : cases) {
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      for (const int pause : {0, 50, 300}) {
        const Events got =
            joined(decode_at({{0, c.bytes.substr(0, at)}, {pause, c.bytes.substr(at)}}));
        const bool lone_esc =
            at == 1 && c.bytes[0] == '\x1b' && ms(pause) > KeyDecoder::sequence_wait;
        EXPECT_EQ(got, lone_esc ? c.after_lone_esc : c.want)
            << c.what << ", cut at " << at << ", " << pause << " ms";
      }
    }
  }
}

// A paste cut by a slow link at every byte, and paused there as long as the link may pause:
// it arrives as pasted, whatever the pause falls in (a character, CR LF, a marker). Only a
// 7-bit start marker cut right after its ESC by a pause past sequence_wait reads an Esc first.
TEST(KeyDecoder, APasteArrivesAsPastedWhereverTheLinkPauses) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a character of two bytes", "caf\xC3\xA9 ok", "caf\u00E9 ok"},
      {"a character of four bytes",
       "a\xF0\x9F\x98\x80"
       "b",
       "a\U0001F600b"},
      {"CR LF", "one\r\ntwo", "one\ntwo"},
      {"CR alone and LF alone", "a\rb\nc", "a\nb\nc"},
      {"CR at the end", "ab\r", "ab\n"},
  };
  for (const auto& marker : kPasteMarkers) {
    for (const auto& c : cases) {
      const std::string bytes = marker.start + c.bytes + marker.end + "q";
      for (std::size_t at = 1; at < bytes.size(); ++at) {
        for (const int pause : {0, 50, 300, 1500}) {
          const Events got =
              joined(decode_at({{0, bytes.substr(0, at)}, {pause, bytes.substr(at)}}));
          Events want = {paste(c.text), ch(U'q')};
          if (at == 1 && bytes[0] == '\x1b' && ms(pause) > KeyDecoder::sequence_wait)
            want.insert(want.begin(), key(KeyCode::Esc));
          EXPECT_EQ(got, want) << marker.what << ", " << c.what << ", cut at " << at << ", "
                               << pause << " ms";
        }
      }
    }
  }
}

// A paste that a slow link pauses any number of times, for as long as it may, at any bytes: it
// arrives as the same paste in one write, and nothing of it is a key. Every two cuts, then five
// and ten at random. Not shown here: a 7-bit start marker cut right after its ESC reads an Esc
// first (see above).
TEST(KeyDecoder, APasteArrivesWholeHoweverManyPausesCutIt) {
  const std::string text =
      "a\xC3\xBC\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
      "b\r\nc\xE2\x82\xAC end";
  const Events want = {paste("a\u00FC\U0001F44D\U0001F3FDb\nc\u20AC end"), ch(U'q')};
  std::mt19937 random(62);
  for (const auto& marker : kPasteMarkers) {
    const std::string bytes = marker.start + text + marker.end;
    // Cut at the given positions, each piece after `pause_ms`; q typed after the last.
    const auto check = [&](std::vector<std::size_t> cuts, int pause_ms) {
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      if (marker.start[0] == '\x1b' && cuts.front() == 1) return;
      std::vector<std::pair<int, std::string>> reads;
      std::size_t from = 0;
      cuts.push_back(bytes.size());
      for (const std::size_t at : cuts) {
        reads.emplace_back(static_cast<int>(reads.size()) * pause_ms,
                           bytes.substr(from, at - from));
        from = at;
      }
      reads.emplace_back(static_cast<int>(reads.size()) * pause_ms, "q");
      std::string where;
      for (const std::size_t at : cuts) where += " " + std::to_string(at);
      EXPECT_EQ(joined(decode_at(reads)), want)
          << marker.what << ", pauses of " << pause_ms << " ms at" << where;
    };
    for (const int pause_ms : {1500, 3000})
      for (std::size_t a = 1; a < bytes.size(); ++a)
        for (std::size_t b = a + 1; b < bytes.size(); ++b) check({a, b}, pause_ms);
    std::uniform_int_distribution<std::size_t> position(1, bytes.size() - 1);
    for (const std::size_t count : {5, 10}) {
      for (int round = 0; round < 200; ++round) {
        std::vector<std::size_t> cuts(count);
        for (auto& at : cuts) at = position(random);
        check(cuts, 1500);
      }
    }
  }
}

// A paste longer than paste_bound whose end marker has not come yet goes on in parts: a part
// never ends inside a character or between the CR and LF of one line break.
TEST(KeyDecoder, APasteIsNeverCutInsideACharacterOrACrLf) {
  const struct {
    const char* what;
    std::string bytes, text;
  } cases[] = {
      {"a character of four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a character of three bytes", "\xE4\xBD\xA0", "\xE4\xBD\xA0"},
      {"CR LF", "\r\n", "\n"},
  };
  for (const auto& c : cases) {
    // The bound falls after each byte of the character or line break but its last.
    for (std::size_t in = 1; in < c.bytes.size(); ++in) {
      const std::string before(KeyDecoder::paste_bound - in, 'a');
      const std::string after(16, 'z');
      KeyDecoder decoder;
      decoder.feed("\x1b[200~" + before + c.bytes + after, t0);
      decoder.feed("\x1b[201~", t0);
      std::string pasted;
      for (const InputEvent& e : drain(decoder)) pasted += std::get<PasteEvent>(e).text;
      EXPECT_EQ(pasted, before + c.text + after) << c.what << ", " << in << " bytes in";
    }
  }
}

// A run after ESC ] that could begin a reply's number is judged no further than a reply's head
// reaches: past that it is keys, wherever the reads end.
TEST(KeyDecoder, ARunPastAReplysHeadIsKeysWhereverTheReadsEnd) {
  const std::string bytes = "\x1b]" + std::string(100, '5') + ";x\x07q";
  const Events whole = decode({bytes});
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.front(), InputEvent{ch(U']', kAlt)});
  EXPECT_EQ(whole.back(), InputEvent{ch(U'q')});
  for (std::size_t size = 1; size <= 8; ++size) {
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < bytes.size(); at += size) reads.push_back(bytes.substr(at, size));
    EXPECT_EQ(decode(reads), whole) << "reads of " << size;
  }
}

// The first key after a paste that lost its end marker waits to be told from the paste's rest;
// once it came alone, the paste is over and every key after it comes at once.
TEST(KeyDecoder, KeysTypedAfterAPasteThatLostItsEndMarkerComeOnceTheFirstCameAlone) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~pasted", t0);
  decoder.expire(t0 + KeyDecoder::paste_wait);
  EXPECT_EQ(drain(decoder), (Events{paste("pasted")}));
  Clock::time_point now = t0 + ms(450);
  decoder.feed("x", now);
  EXPECT_EQ(drain(decoder), Events{});
  EXPECT_EQ(decoder.time_to_expiry(now), KeyDecoder::split_wait);
  now += KeyDecoder::split_wait;
  decoder.expire(now);
  EXPECT_EQ(drain(decoder), (Events{ch(U'x')}));
  const std::string keys[] = {"d", "y", "\x1b[B", "\r", "\x13", "\xC3\xA9"};
  for (const std::string& k : keys) {
    now += ms(150);
    decoder.feed(k, now);
    EXPECT_EQ(drain(decoder).size(), 1u) << "waits: " << k;
  }
  decoder.feed("\x1b", now + ms(150));  // Esc waits for what may follow, as ever
  decoder.expire(now + ms(150) + KeyDecoder::sequence_wait);
  EXPECT_EQ(drain(decoder), (Events{key(KeyCode::Esc)}));
}

// However long after a paste was cut the next read comes, and whether or not its waits were
// expired in between, what the cut left over decides on that read alone.
TEST(KeyDecoder, AReadLongAfterAPasteWasCutIsJudgedOnItsOwn) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~ab\x1b[20", t0);
  decoder.expire(t0 + KeyDecoder::paste_wait);
  EXPECT_EQ(drain(decoder), (Events{paste("ab")}));
  EXPECT_EQ(decoder.time_to_expiry(t0 + KeyDecoder::paste_wait), std::nullopt);
  decoder.feed("x", t0 + std::chrono::seconds(3));
  EXPECT_EQ(drain(decoder), (Events{ch(U'x')}));
}

TEST(KeyDecoder, ASequenceThatNeverEndsIsDroppedOnlyUpToItsBound) {
  for (const std::string start : {"\x1b[", "\x1bO"}) {
    KeyDecoder decoder;
    decoder.feed(start + std::string(2 * KeyDecoder::skip_bound, '1'), t0);
    const Events got = drain(decoder);  // at once, without waiting
    EXPECT_GE(got.size(), KeyDecoder::skip_bound - KeyDecoder::sequence_bound) << start.substr(1);
    EXPECT_EQ(std::count(got.begin(), got.end(), InputEvent{ch(U'1')}), std::ssize(got));
  }
}

TEST(KeyDecoder, ALargePasteComesInBoundedPartsThatJoinUpWhole) {
  // Lines of CR LF, in reads of 4096 bytes as a terminal delivers them.
  std::string line = "line \xE4\xBD\xA0 with text\r\n";
  std::string text;
  while (text.size() < 3 * KeyDecoder::paste_bound) text += line;
  const std::string bytes = "\x1b[200~" + text + "\x1b[201~q";
  KeyDecoder decoder;
  std::string joined;
  std::size_t parts = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    decoder.feed(std::string_view(bytes).substr(at, 4096), t0);
    while (auto e = decoder.next()) {
      if (const auto* p = std::get_if<PasteEvent>(&*e)) {
        EXPECT_LE(p->text.size(), KeyDecoder::paste_bound);
        joined += p->text;
        ++parts;
      } else {
        EXPECT_EQ(*e, InputEvent{ch(U'q')});
        EXPECT_GE(at + 4096, bytes.size()) << "q came before the paste ended";
      }
    }
  }
  std::string want;
  for (std::size_t i = 0; i < text.size() / line.size(); ++i)
    want += "line \xE4\xBD\xA0 with text\n";
  EXPECT_EQ(joined, want);
  EXPECT_GE(parts, 3u);
}

}  // namespace
}  // namespace gant::tui
