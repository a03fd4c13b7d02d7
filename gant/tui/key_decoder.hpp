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
// sequence_bound bytes. What a user may have typed waits sequence_wait from the read that began
// it: a lone ESC, ESC [ and ESC O with what follows them. Then it is taken as typed: a lone ESC is
// Esc, ESC and a byte is Alt with that key, and the bytes after them are keys of their own
// ("ESC [1" is Alt+[ and 1). What nobody types waits split_wait from each read that brings a
// piece of it, as long as a slow link may keep apart the pieces of what the terminal wrote at
// once: a UTF-8 character cut after its lead byte (its continuation bytes are never keys of their
// own), an 8-bit CSI or SS3 (then dropped whole), ESC ], P or _ with what may still become a reply
// and ESC [ with what may still become a paste's start marker (then Alt with the key), an ESC
// inside a string (then it ends the string, dropped). The rest of a reply or of a paste's start
// marker whose ESC was cut off and went as Esc is still no keys when it follows within split_wait.
//
// Bytes between a paste's start and end markers are text, never keys, however often and long a
// slow link pauses them. A paste is handed on as it comes: every paste_bound bytes, and whenever
// paste_wait passes without bytes (the paste is cut short), each time up to a safe cut: never
// inside a character or an end marker, and a cut after a CR keeps the LF that may follow for
// that CR. What a cut leaves over (part of a character or of the end marker) waits for the read
// that continues it, however late; a read that does not continue it is the user's, and what was
// left over is dropped. After a clean cut the next read goes on with the paste unless it begins a
// new paste before this one's end or comes after paste_rest_window. A read of one key while
// nothing of the paste came since its first cut may be a key typed after a paste that lost its
// end marker or a piece of the paste between two pauses: it waits split_wait, and is the paste's
// rest when more follows meanwhile, else the key. An LF alone after a first cut at a CR is that
// CR's when it comes within split_wait.
// An over-long CSI is dropped while its bytes keep coming at most skip_wait apart, for at most
// skip_bound bytes; what follows is decoded anew. Nothing of a dropped string is kept, so it needs
// no bound. So no clock waits for ever and nothing grows without limit; no key is swallowed for
// good but by a string that never ends (an ESC ends it).
//
// Time comes from the caller: feed() and expire() take the moment of the read or the check,
// so that a test or a fuzzer can drive the decoder with any clock.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration sequence_wait = std::chrono::milliseconds(40);
  static constexpr Clock::duration split_wait = std::chrono::seconds(5);
  static constexpr Clock::duration paste_wait = std::chrono::milliseconds(200);
  static constexpr Clock::duration paste_rest_window = std::chrono::minutes(1);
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
  // Keys, and the sequences cut off at the front of pending_ (ESC, CSI, SS3, a character).
  struct Ground {};
  // An ESC that nothing followed went as Esc at `esc_at`: what follows it within split_wait may
  // still be the rest of a reply or of a paste's start marker.
  struct AfterEsc {
    Clock::time_point esc_at;
    bool rest_began = false;  // bytes that may be that rest came in time and wait in pending_
  };
  // A terminal string, dropped up to its end; an ESC cut off at its end waits in pending_.
  struct String {
    bool after_c2 = false;  // the bytes dropped so far end in 0xC2: 0x9C would end it
  };
  // A CSI or SS3 past sequence_bound, dropped up to its final byte.
  struct LongSequence {
    std::size_t skipped = 0;
  };
  // A paste's bytes, in pending_, up to its end marker.
  struct Paste {
    std::size_t scanned = 0;  // bytes of pending_ already searched for the end marker
    bool after_cr = false;    // the text handed on ends in a CR: an LF at the front goes with it
    bool resumed = false;     // it was cut short and went on
  };
  // A paste cut short, its last bytes read at `at`. What the cut left over, the first `carry`
  // bytes of pending_, waits for the read that continues it.
  struct PasteCut {
    std::size_t carry = 0;
    bool after_cr = false;
    bool resumed = false;
    Clock::time_point at;
    // Set when the carry is one key read after the first cut, at this moment.
    std::optional<Clock::time_point> key_since;
  };
  using State = std::variant<Ground, AfterEsc, String, LongSequence, Paste, PasteCut>;

  // Decodes pending_ as far as it goes, the front first taken as it stands with `give_up`.
  // Returns the bytes taken.
  std::size_t run(bool give_up);
  // One transition of the state on `bytes`, the front of pending_: the bytes it takes. Every change
  // of state is made here.
  std::size_t step(std::string_view bytes, bool give_up);
  // Hands on raw paste bytes as text; `after_cr` tells and keeps whether the text ends in a CR.
  void hand_on_paste(std::string_view raw, bool& after_cr);
  std::optional<Clock::time_point> deadline() const;

  State state_;
  std::string pending_;  // bytes not yet decoded: a cut-off sequence, or the paste so far
  // What is cut off at the front of pending_ outside a paste waits from `front_since_` (the read
  // that began it) for `front_wait_`.
  Clock::time_point front_since_;
  Clock::duration front_wait_ = sequence_wait;
  Clock::time_point last_read_;  // when the last bytes were fed
  std::deque<InputEvent> events_;
};

}  // namespace gant::tui
