#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "gant/tui/key_event.hpp"

namespace gant::tui {

// Text the terminal delivered as one paste: UTF-8, every line break (CR, LF or CR LF) as one
// LF; other control characters and invalid UTF-8 left out.
struct PasteEvent {
  std::string text;

  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

// Terminal input that is neither a key nor a paste: consumed whole so that it never reads as keys.
struct NonKeyEvent {
  enum Kind : std::uint8_t { Mouse, FocusGained, FocusLost };
  Kind kind = Mouse;

  friend bool operator==(const NonKeyEvent&, const NonKeyEvent&) = default;
};

using InputEvent = std::variant<KeyEvent, PasteEvent, NonKeyEvent>;

// Turns the bytes a terminal sends into key presses and pastes, across reads.
//
//   printable UTF-8           Char
//   0x0D, 0x0A                Enter            0x09        Tab
//   0x7F, 0x08                Backspace        0x00        Control+Space
//   0x01-0x1A (others)        Control+a..z     0x1C-0x1F   Control+4..7
//   ESC then any of the above the same with Alt (ESC ESC: Esc, then the second ESC anew)
//   CSI / SS3 sequences       arrows (A B C D), Home (H, 1~, 7~), End (F, 4~, 8~), Insert (2~),
//                             Delete (3~), Page Up/Down (5~, 6~), F1-F4 (P Q R S, 11~-14~),
//                             F5-F12 (15~, 17~-21~, 23~, 24~), with the modifier parameter
//                             ("1;5D" is Control+Left); CSI Z is BackTab with Shift
//   ESC[200~ ... ESC[201~     one Paste event; CSI M (+3 bytes), CSI <...M/m, CSI ...M: Mouse;
//                             CSI I / CSI O: focus gained / lost
//   ESC ]|P|_ reply           a terminal's reply (a colour or clipboard reply, a status string),
//   U+009D U+0090 U+009F      and any string begun by an 8-bit introducer as UTF-8 (U+009E,
//                             U+0098 too): dropped up to BEL, ESC \ or U+009C, however long it is
//                             and however long it pauses; CAN and SUB cancel it, any other ESC
//                             ends it and counts anew (an ESC with nothing after it is dropped:
//                             it was most likely half the terminator). After ESC ], P or _ only
//                             a reply's shape begins a string: OSC its number and ';' ("52;"),
//                             DCS parameters that are not all digits and a final byte ("1$r"),
//                             APC 'G', a letter and '='; anything else is Alt with that key and
//                             then keys of their own. ESC ^ and ESC X are always Alt with the key
//   U+009B, U+008F            8-bit CSI and SS3, read as ESC [ and ESC O (paste markers too)
//   CSI row;column R          a cursor position report: no key (F3 with modifiers is CSI 1;m R)
// Invalid UTF-8, unknown or malformed sequences are dropped without an event; a CSI longer than
// sequence_bound is dropped up to its final byte rather than typed.
//
// Where a read ends decides nothing: a sequence cut off there waits for the next read, up to
// sequence_bound bytes and for a time counted from the read that began it. What a user may have
// typed waits sequence_wait: a lone ESC, ESC [ and ESC O with what follows them. Then it is taken
// as typed: a lone ESC is Esc, ESC and a byte is Alt with that key, and the bytes after them are
// keys of their own ("ESC [1" is Alt+[ and 1). What nobody types waits split_wait, as long as a
// slow link may keep apart the pieces of what the terminal wrote at once: a UTF-8 character cut
// after its lead byte (its continuation bytes are never keys of their own), an 8-bit CSI or SS3
// (then dropped whole), ESC ], P or _ with what may still become a reply and ESC [ with what may
// still become a paste's start marker (then Alt with the key), an ESC inside a string (then it
// ends the string, dropped). The rest of a reply or of a paste's start marker whose ESC was cut
// off and went as Esc is still no keys when it follows within split_wait.
// A paste waits for its end marker as long as bytes keep coming at most paste_wait apart, and
// hands on what it holds as a Paste event every paste_bound bytes, never inside a character or
// a CR LF. A paste that stops short is delivered as far as it came; what the pause cut off at
// its end (part of a character or of the end marker) waits split_wait for the rest that
// completes it, and an LF right after the CR it ended with is that CR's line break. Unless the
// next read is one key (what the user typed), the bytes read within paste_rest_window after that
// are held while they keep coming at most paste_rest_wait apart: up to the end marker they are
// its rest, pasted (a slow link delays a paste's tail; that tail must not run as commands), and
// without it they are decoded as keys.
// An over-long CSI is dropped while its bytes keep coming at most skip_wait apart, for at most
// skip_bound bytes; what follows is decoded anew. Nothing of a dropped string is kept, so it needs
// no bound. So no byte waits for ever, no key is swallowed for good but by a string that never
// ends (an ESC ends it), and nothing grows without limit.
//
// Time comes from the caller: feed() and expire() take the moment of the read or the check,
// so that a test or a fuzzer can drive the decoder with any clock.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration sequence_wait = std::chrono::milliseconds(40);
  static constexpr Clock::duration split_wait = std::chrono::seconds(2);
  static constexpr Clock::duration paste_wait = std::chrono::milliseconds(200);
  static constexpr Clock::duration paste_rest_window = std::chrono::minutes(1);
  static constexpr Clock::duration paste_rest_wait = std::chrono::seconds(1);
  static constexpr Clock::duration skip_wait = std::chrono::seconds(1);
  static constexpr std::size_t sequence_bound = 64;
  static constexpr std::size_t paste_bound = std::size_t{1} << 20;
  static constexpr std::size_t skip_bound = 4096;

  // Adds the bytes of one read, made at `now`, and decodes what they complete.
  void feed(std::string_view bytes, Clock::time_point now);
  // Takes what has waited its whole wait by `now` as it stands. Call it only when no further
  // byte is waiting to be read: bytes already there may still complete a sequence.
  void expire(Clock::time_point now);
  // How long after `now` expire() would take what waits; none when nothing waits.
  std::optional<Clock::duration> time_to_expiry(Clock::time_point now) const;

  // The next decoded event, oldest first.
  std::optional<InputEvent> next();
  bool has_event() const { return !events_.empty(); }

 private:
  // What the bytes being read belong to. Ground: keys, and sequences cut off in `pending_` (ESC,
  // CSI, SS3) that wait for their rest. String: a terminal string, dropped up to its end.
  // LongSequence: a CSI or SS3 past sequence_bound, dropped up to its final byte. Paste: up to its
  // end marker. PasteStopped: a paste that stopped short, its rest perhaps still to come.
  // PasteRest: bytes after it, held up to its end marker.
  enum class Mode : std::uint8_t { Ground, String, LongSequence, Paste, PasteStopped, PasteRest };

  // Whether one read holds one key and nothing else: what a user types, not a paste's tail.
  static bool typed_key(std::string_view bytes);
  // The front is cut off and waits `wait` for the rest; returns 0, the bytes taken.
  std::size_t wait_for_more(Clock::duration wait);
  // Decodes what `pending_` holds up to a cut-off sequence; returns the bytes taken.
  std::size_t decode_pending();
  // Takes the cut-off sequence or paste at the front of `pending_` as it stands, or ends the
  // skipped run, then decodes on.
  void give_up_front();
  // Decodes one event, or what a paste or a skipped run takes, at `pos`; 0 when it must wait.
  std::size_t decode_front(std::size_t pos, bool give_up);
  // Whether the bytes held after a stopped paste are (so far) its rest: they hold its end
  // marker, before any new paste, or they may still come to.
  bool held_rest_is_paste(std::size_t pos, bool give_up) const;
  void consume(std::size_t n);
  // Decodes one event at `pos`; returns the bytes it takes, or 0 when it must wait for more.
  // With `give_up` it never waits: what is cut off is taken as typed.
  std::size_t decode(std::size_t pos, bool give_up);
  // A C1 control (two bytes as UTF-8) at `pos`.
  std::size_t decode_c1(std::size_t pos, char32_t control, bool give_up);
  std::size_t decode_csi(std::size_t pos);
  std::size_t decode_ss3(std::size_t pos);
  std::size_t decode_plain(std::size_t pos, KeyModifiers extra, bool give_up);
  // Inside a paste: the bytes up to its end marker, or a bounded part of them.
  std::size_t decode_paste(std::size_t pos, bool give_up);
  void push_paste(std::string_view raw);
  // Inside a terminal string or an over-long CSI: the bytes it still takes.
  std::size_t decode_skipped(std::size_t pos);
  std::size_t skip_string(std::string_view rest);
  void start_skipping(Mode what);
  // When what waits is taken as it stands (a paste, a skipped run or a cut-off sequence).
  std::optional<Clock::time_point> deadline() const;

  bool in_paste() const { return mode_ == Mode::Paste || mode_ == Mode::PasteRest; }
  bool skipping() const { return mode_ == Mode::String || mode_ == Mode::LongSequence; }

  std::string pending_;  // bytes not yet decoded: a cut-off sequence, or the paste so far
  Mode mode_ = Mode::Ground;
  // PasteStopped: when its last bytes were read, what the pause cut off at its end (part of a
  // character or of the end marker), and whether it ended in a CR whose LF may follow.
  Clock::time_point paste_stopped_at_;
  std::string paste_carry_;
  bool paste_ended_cr_ = false;
  bool string_ended_c2_ = false;     // the string's bytes so far end in 0xC2: 0x9C would end it
  std::size_t skipped_ = 0;          // bytes dropped of the current skipped run
  std::size_t paste_scanned_ = 0;    // bytes of pending_ already searched for the end marker
  Clock::time_point waiting_since_;  // when the cut-off sequence in pending_ was read
  Clock::duration front_wait_ = sequence_wait;  // how long that sequence waits
  // When an ESC that went as Esc (nothing followed it in time) was read: what follows it may
  // still be the body of a reply.
  std::optional<Clock::time_point> lone_esc_at_;
  Clock::time_point last_read_;  // when the last bytes were fed
  std::deque<InputEvent> events_;
};

}  // namespace gant::tui
