#include "gant/tui/key_decoder.hpp"

#include <array>
#include <charconv>
#include <vector>

#include <utf8proc.h>

namespace gant::tui {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Control 4, Meta 8 (read as Alt).
KeyModifiers modifiers_from(int param) {
  if (param < 2) return {};
  const int bits = param - 1;
  std::uint8_t m = 0;
  if (bits & 1) m |= KeyModifiers::Shift;
  if (bits & (2 | 8)) m |= KeyModifiers::Alt;
  if (bits & 4) m |= KeyModifiers::Control;
  return KeyModifiers(m);
}

std::vector<int> parse_params(std::string_view text) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    int value = 0;
    std::from_chars(text.data() + start, text.data() + end, value);
    out.push_back(value);
    start = end + 1;
  }
  return out;
}

// A final letter shared by CSI and SS3.
std::optional<KeyEvent> letter_key(char final, KeyModifiers m) {
  switch (final) {
    case 'A': return KeyEvent::key(KeyCode::Up, m);
    case 'B': return KeyEvent::key(KeyCode::Down, m);
    case 'C': return KeyEvent::key(KeyCode::Right, m);
    case 'D': return KeyEvent::key(KeyCode::Left, m);
    case 'H': return KeyEvent::key(KeyCode::Home, m);
    case 'F': return KeyEvent::key(KeyCode::End, m);
    case 'P': return KeyEvent::function_key(1, m);
    case 'Q': return KeyEvent::function_key(2, m);
    case 'R': return KeyEvent::function_key(3, m);
    case 'S': return KeyEvent::function_key(4, m);
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> tilde_key(int code, KeyModifiers m) {
  switch (code) {
    case 1:
    case 7: return KeyEvent::key(KeyCode::Home, m);
    case 2: return KeyEvent::key(KeyCode::Insert, m);
    case 3: return KeyEvent::key(KeyCode::Delete, m);
    case 4:
    case 8: return KeyEvent::key(KeyCode::End, m);
    case 5: return KeyEvent::key(KeyCode::PageUp, m);
    case 6: return KeyEvent::key(KeyCode::PageDown, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return KeyEvent::function_key(static_cast<std::uint8_t>(code - 10), m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return KeyEvent::function_key(static_cast<std::uint8_t>(code - 11), m);
    case 23:
    case 24: return KeyEvent::function_key(static_cast<std::uint8_t>(code - 12), m);
    default: return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (pending_[pos] == kEsc && pos + 1 == pending_.size()) {  // a lone ESC ends the read
      events_.push_back(KeyEvent::key(KeyCode::Esc));
      ++pos;
      break;
    }
    const std::size_t used = decode(pos);
    if (used == 0) break;
    pos += used;
  }
  pending_.erase(0, pos);
}

std::optional<InputEvent> KeyDecoder::next() {
  if (events_.empty()) return std::nullopt;
  InputEvent e = events_.front();
  events_.pop_front();
  return e;
}

std::size_t KeyDecoder::decode(std::size_t pos) {
  if (pending_[pos] != kEsc) return decode_plain(pos, {});
  const char second = pending_[pos + 1];
  if (second == '[') return decode_csi(pos);
  if (second == 'O') return decode_ss3(pos);
  if (second == kEsc) {
    events_.push_back(KeyEvent::key(KeyCode::Esc));
    return 1;
  }
  const std::size_t used = decode_plain(pos + 1, KeyModifiers::Alt);
  return used == 0 ? 0 : used + 1;
}

std::size_t KeyDecoder::decode_plain(std::size_t pos, KeyModifiers extra) {
  const auto byte = static_cast<unsigned char>(pending_[pos]);
  const auto push = [&](KeyEvent e) {
    e.modifiers = e.modifiers | extra;
    events_.push_back(e);
    return std::size_t{1};
  };
  switch (byte) {
    case 0x0D:
    case 0x0A: return push(KeyEvent::key(KeyCode::Enter));
    case 0x09: return push(KeyEvent::key(KeyCode::Tab));
    case 0x7F:
    case 0x08: return push(KeyEvent::key(KeyCode::Backspace));
    case 0x00: return push(KeyEvent::character(U' ', KeyModifiers::Control));
    default: break;
  }
  if (byte < 0x1B) return push(KeyEvent::character(U'a' + (byte - 1), KeyModifiers::Control));
  if (byte >= 0x1C && byte < 0x20)
    return push(KeyEvent::character(U'4' + (byte - 0x1C), KeyModifiers::Control));
  if (byte < 0x80) return push(KeyEvent::character(byte));

  const std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if (need > 1 && pending_.size() - pos < need) {
    // Wait for the rest only if what is there so far can still become a character.
    bool continues = true;
    for (std::size_t i = pos + 1; i < pending_.size(); ++i)
      continues = continues && (static_cast<unsigned char>(pending_[i]) & 0xC0) == 0x80;
    if (continues) return 0;
  }
  utf8proc_int32_t cp = 0;
  const auto n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(pending_.data() + pos),
                       static_cast<utf8proc_ssize_t>(std::min(need, pending_.size() - pos)), &cp);
  if (n <= 0) return 1;                                             // invalid: dropped
  if (cp >= 0x80 && cp < 0xA0) return static_cast<std::size_t>(n);  // C1 controls are no keys
  KeyEvent e = KeyEvent::character(static_cast<char32_t>(cp));
  e.modifiers = extra;
  events_.push_back(e);
  return static_cast<std::size_t>(n);
}

std::size_t KeyDecoder::decode_csi(std::size_t pos) {
  const std::string_view rest = std::string_view(pending_).substr(pos);
  if (rest.starts_with(kPasteStart) || kPasteStart.starts_with(rest)) {
    if (rest.size() < kPasteStart.size()) return 0;
    const std::size_t end = rest.find(kPasteEnd, kPasteStart.size());
    if (end == std::string_view::npos) return 0;
    events_.push_back(NonKeyEvent{NonKeyEvent::Paste});
    return end + kPasteEnd.size();
  }
  // ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E)
  std::size_t i = 2;
  while (i < rest.size() && rest[i] >= 0x30 && rest[i] <= 0x3F) ++i;
  const std::string_view params = rest.substr(2, i - 2);
  while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x2F) ++i;
  if (i >= rest.size()) return 0;
  const char final = rest[i];
  if (final < 0x40 || final > 0x7E) return i;  // malformed: dropped up to the stray byte
  const std::size_t length = i + 1;

  if (final == 'M' && params.empty()) {  // X10 mouse: three more bytes
    if (rest.size() < length + 3) return 0;
    events_.push_back(NonKeyEvent{NonKeyEvent::Mouse});
    return length + 3;
  }
  if (final == 'M' || final == 'm') {
    events_.push_back(NonKeyEvent{NonKeyEvent::Mouse});
    return length;
  }
  if (params.empty() && final == 'I') {
    events_.push_back(NonKeyEvent{NonKeyEvent::FocusGained});
    return length;
  }
  if (params.empty() && final == 'O') {
    events_.push_back(NonKeyEvent{NonKeyEvent::FocusLost});
    return length;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > '9')) return length;  // private: no key

  const std::vector<int> values = parse_params(params);
  const KeyModifiers m = modifiers_from(values.size() > 1 ? values[1] : 0);
  std::optional<KeyEvent> key;
  if (final == '~')
    key = tilde_key(values[0], m);
  else if (final == 'Z')
    key = KeyEvent::key(KeyCode::BackTab, m | KeyModifiers::Shift);
  else
    key = letter_key(final, m);
  if (key) events_.push_back(*key);
  return length;
}

std::size_t KeyDecoder::decode_ss3(std::size_t pos) {
  const std::string_view rest = std::string_view(pending_).substr(pos);
  std::size_t i = 2;
  while (i < rest.size() && ((rest[i] >= '0' && rest[i] <= '9') || rest[i] == ';')) ++i;
  if (i >= rest.size()) return 0;
  const std::vector<int> values = parse_params(rest.substr(2, i - 2));
  const KeyModifiers m = modifiers_from(values.size() > 1 ? values[1] : values[0]);
  if (const auto key = letter_key(rest[i], m)) events_.push_back(*key);
  return i + 1;
}

}  // namespace gant::tui
