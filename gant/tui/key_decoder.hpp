#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "gant/tui/key_event.hpp"

namespace gant::tui {

// Terminal input that is not a key: consumed whole and reported so that it never reads as keys.
struct NonKeyEvent {
  enum Kind : std::uint8_t { Paste, Mouse, FocusGained, FocusLost };
  Kind kind = Paste;

  friend bool operator==(const NonKeyEvent&, const NonKeyEvent&) = default;
};

using InputEvent = std::variant<KeyEvent, NonKeyEvent>;

// Turns the bytes a terminal sends into key presses, across reads.
//
//   printable UTF-8           Char
//   0x0D, 0x0A                Enter            0x09        Tab
//   0x7F, 0x08                Backspace        0x00        Control+Space
//   0x01-0x1A (others)        Control+a..z     0x1C-0x1F   Control+4..7
//   ESC then any of the above the same with Alt (ESC ESC: Esc, then the second ESC anew)
//   ESC alone at the end of a read: Esc
//   CSI / SS3 sequences       arrows (A B C D), Home (H, 1~, 7~), End (F, 4~, 8~), Insert (2~),
//                             Delete (3~), Page Up/Down (5~, 6~), F1-F4 (P Q R S, 11~-14~),
//                             F5-F12 (15~, 17~-21~, 23~, 24~), with the modifier parameter
//                             ("1;5D" is Control+Left); CSI Z is BackTab with Shift
//   ESC[200~ ... ESC[201~     one Paste event; CSI M (+3 bytes), CSI <...M/m, CSI ...M: Mouse;
//                             CSI I / CSI O: focus gained / lost
// A sequence cut off at the end of a read waits for the next one. Invalid UTF-8, unknown or
// malformed sequences are dropped without an event.
class KeyDecoder {
 public:
  // Adds the bytes of one read and decodes what they complete.
  void feed(std::string_view bytes);
  // The next decoded event, oldest first.
  std::optional<InputEvent> next();
  bool has_event() const { return !events_.empty(); }

 private:
  // Decodes one event at `pos`; returns the bytes it takes, or 0 when the input is incomplete.
  std::size_t decode(std::size_t pos);
  std::size_t decode_csi(std::size_t pos);
  std::size_t decode_ss3(std::size_t pos);
  std::size_t decode_plain(std::size_t pos, KeyModifiers extra);

  std::string pending_;
  std::deque<InputEvent> events_;
};

}  // namespace gant::tui
