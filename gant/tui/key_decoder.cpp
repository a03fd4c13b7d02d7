#include "gant/tui/key_decoder.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include <utf8proc.h>

namespace gant::tui {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCancel = '\x18';
constexpr char kSubstitute = '\x1a';
// C1 controls arrive as UTF-8: 0xC2 and the control's own byte.
constexpr char kC1Lead = '\xc2';
constexpr char kStringTerminator8 = '\x9c';
// Second bytes of the strings a terminal replies with: OSC, DCS and APC, each up to BEL or the
// string terminator ESC backslash. PM and SOS are never replies: ESC ^ and ESC X are Alt+key.
constexpr std::string_view kReplyStarts = "]P_";
// Paste markers, begun by ESC [ or by the 8-bit CSI as UTF-8; both forms are six bytes long.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteStart8 =
    "\xc2\x9b"
    "200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::string_view kPasteEnd8 =
    "\xc2\x9b"
    "201~";
constexpr std::size_t kMarkerSize = kPasteEnd.size();

// Where a paste marker in either form first begins at or after `from`; npos when none does.
std::size_t find_marker(std::string_view bytes, std::string_view seven, std::string_view eight,
                        std::size_t from) {
  return std::min(bytes.find(seven, from), bytes.find(eight, from));
}

// How many of the last bytes begin an end marker, in either form.
std::size_t cut_marker(std::string_view bytes) {
  for (std::size_t n = std::min(bytes.size(), kMarkerSize - 1); n > 0; --n) {
    const std::string_view tail = bytes.substr(bytes.size() - n);
    if (kPasteEnd.starts_with(tail) || kPasteEnd8.starts_with(tail)) return n;
  }
  return 0;
}

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

enum class Head : std::uint8_t { Reply, Keys, Open };

// Whether the bytes after ESC and a string's introducer have the shape a terminal's reply
// begins with, are keys typed after Alt with that byte, or may still become either. An OSC reply
// begins with its number and ';' (or BEL); a DCS reply with parameters and intermediates that
// are not all digits, then its final byte ("1$r", ">|"); an APC reply (graphics) with 'G', a
// key letter and '='.
Head reply_head_within(char introducer, std::string_view body) {
  std::size_t i = 0;
  switch (introducer) {
    case ']':
      while (i < body.size() && is_digit(body[i])) ++i;
      if (i == body.size()) return Head::Open;
      return i > 0 && (body[i] == ';' || body[i] == '\a') ? Head::Reply : Head::Keys;
    case 'P': {
      bool marked = false;
      for (; i < body.size() && body[i] >= 0x21 && body[i] <= 0x3F; ++i)
        marked = marked || !is_digit(body[i]);
      if (i == body.size()) return Head::Open;
      return i > 0 && marked && body[i] >= 0x40 && body[i] <= 0x7E ? Head::Reply : Head::Keys;
    }
    default: {
      constexpr auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      };
      const bool fits = (body.empty() || body[0] == 'G') && (body.size() < 2 || letter(body[1])) &&
                        (body.size() < 3 || body[2] == '=');
      if (!fits) return Head::Keys;
      return body.size() >= 3 ? Head::Reply : Head::Open;
    }
  }
}

// As reply_head_within, looking no further than a reply's head reaches: past that, where a read
// ends must not decide.
Head reply_head(char introducer, std::string_view body) {
  constexpr std::size_t head_bound = KeyDecoder::sequence_bound - 2;
  if (body.size() > head_bound) body = body.substr(0, head_bound);
  const Head head = reply_head_within(introducer, body);
  return head == Head::Open && body.size() == head_bound ? Head::Keys : head;
}

// What `rest` is after an ESC that went as Esc alone: the rest of a reply or of a paste's start
// marker (Reply), keys, or either until more come.
Head after_lone_esc(std::string_view rest) {
  if (kReplyStarts.find(rest[0]) != std::string_view::npos)
    return reply_head(rest[0], rest.substr(1));
  const std::string_view marker = kPasteStart.substr(1);
  if (rest.starts_with(marker)) return Head::Reply;
  return marker.starts_with(rest) ? Head::Open : Head::Keys;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the UTF-8 character that `lead` begins.
std::size_t utf8_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// How many of the last bytes begin a UTF-8 character that has not come whole.
std::size_t cut_character(std::string_view bytes) {
  for (std::size_t n = 1; n <= std::min<std::size_t>(3, bytes.size()); ++n) {
    const char lead = bytes[bytes.size() - n];
    if (is_continuation(lead)) continue;
    return utf8_length(lead) > n ? n : 0;
  }
  return 0;
}

// How many of a paste's first bytes may be handed on: all but the part of a character or of an
// end marker that its last bytes begin. (A CR may end a part: its LF, next, goes with it.)
std::size_t safe_cut(std::string_view raw) {
  return raw.size() - std::max(cut_marker(raw), cut_character(raw));
}

// Whether `bytes` go on with what a cut left over of a paste: the end marker or the character
// it began.
bool continues(std::string_view carry, std::string_view bytes) {
  std::string joined(carry);
  joined.append(bytes.substr(0, kMarkerSize));
  for (const std::string_view end : {kPasteEnd, kPasteEnd8})
    if (joined.starts_with(end) || end.starts_with(joined)) return true;
  const std::size_t need = utf8_length(carry[0]);
  if (need <= carry.size()) return false;
  const std::string_view rest = bytes.substr(0, need - carry.size());
  return std::all_of(rest.begin(), rest.end(), is_continuation);
}

// Pasted bytes as text: CR, LF and CR LF each one LF, tabs kept, other controls (C1 included)
// and invalid UTF-8 left out.
std::string paste_text(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\r' || byte == '\n') {
      text += '\n';
      i += byte == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (byte < 0x80) {
      if (byte == '\t' || (byte >= 0x20 && byte != 0x7F)) text += static_cast<char>(byte);
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(raw.data() + i),
                                    static_cast<utf8proc_ssize_t>(raw.size() - i), &cp);
    if (n <= 0) {
      ++i;
      continue;
    }
    if (cp >= 0xA0) text.append(raw.substr(i, static_cast<std::size_t>(n)));
    i += static_cast<std::size_t>(n);
  }
  return text;
}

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

using Clock = KeyDecoder::Clock;

// What the front of the bytes decodes to: an event or bytes dropped (Take), what is cut off and
// waits for its rest (Wait), or the start of a string, an over-long sequence or a paste.
struct Token {
  enum Kind : std::uint8_t { Take, Wait, String, LongSequence, Paste };
  Kind kind = Take;
  std::size_t size = 0;  // the bytes it takes; none for Wait
  std::optional<InputEvent> event;
  Clock::duration wait{};

  static Token taken(std::size_t size, std::optional<InputEvent> event = std::nullopt) {
    return {Take, size, std::move(event), {}};
  }
  static Token key(std::size_t size, std::optional<KeyEvent> key) {
    return taken(size, key ? std::optional<InputEvent>(*key) : std::nullopt);
  }
  static Token waits(Clock::duration wait) { return {Wait, 0, std::nullopt, wait}; }
  static Token starts(Kind kind, std::size_t size) { return {kind, size, std::nullopt, {}}; }
};

// A CSI (ESC [ or the 8-bit CSI, two bytes either way) at the front of `bytes`; a Wait without
// a length while it is cut off.
Token read_csi(std::string_view bytes) {
  // ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E)
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  const std::string_view params = bytes.substr(2, i - 2);
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  // No key is that long: dropped, up to its final byte.
  if (i >= KeyDecoder::sequence_bound)
    return Token::starts(Token::LongSequence, KeyDecoder::sequence_bound);
  if (i >= bytes.size()) return Token::waits({});
  const char final = bytes[i];
  if (final < 0x40 || final > 0x7E) return Token::taken(i);  // malformed: dropped up to the stray
  const std::size_t length = i + 1;

  if (final == '~' && params == "200" && length == kPasteStart.size())
    return Token::starts(Token::Paste, length);
  if (final == 'M' && params.empty()) {  // X10 mouse: three more bytes
    if (bytes.size() < length + 3) return Token::waits({});
    return Token::taken(length + 3, NonKeyEvent{NonKeyEvent::Mouse});
  }
  if (final == 'M' || final == 'm') return Token::taken(length, NonKeyEvent{NonKeyEvent::Mouse});
  if (params.empty() && final == 'I')
    return Token::taken(length, NonKeyEvent{NonKeyEvent::FocusGained});
  if (params.empty() && final == 'O')
    return Token::taken(length, NonKeyEvent{NonKeyEvent::FocusLost});
  if (!params.empty() && !is_digit(params[0])) return Token::taken(length);  // private: no key

  const std::vector<int> values = parse_params(params);
  // A cursor position report, row and column: no key. F3 with modifiers is row 1.
  if (final == 'R' && values.size() == 2 && values[0] != 1) return Token::taken(length);
  const KeyModifiers m = modifiers_from(values.size() > 1 ? values[1] : 0);
  if (final == '~') return Token::key(length, tilde_key(values[0], m));
  if (final == 'Z')
    return Token::taken(length, KeyEvent::key(KeyCode::BackTab, m | KeyModifiers::Shift));
  return Token::key(length, letter_key(final, m));
}

Token read_ss3(std::string_view bytes) {
  std::size_t i = 2;
  while (i < bytes.size() && (is_digit(bytes[i]) || bytes[i] == ';')) ++i;
  if (i >= KeyDecoder::sequence_bound)
    return Token::starts(Token::LongSequence, KeyDecoder::sequence_bound);
  if (i >= bytes.size()) return Token::waits({});
  const std::vector<int> values = parse_params(bytes.substr(2, i - 2));
  const KeyModifiers m = modifiers_from(values.size() > 1 ? values[1] : values[0]);
  return Token::key(i + 1, letter_key(bytes[i], m));
}

// A C1 control (two bytes as UTF-8) at the front of `bytes`.
Token read_c1(std::string_view bytes, char32_t control, bool give_up) {
  switch (control) {
    case 0x90:  // DCS
    case 0x98:  // SOS
    case 0x9D:  // OSC
    case 0x9E:  // PM
    case 0x9F:  // APC
      return Token::starts(Token::String, 2);
    case 0x9B:    // CSI, as long as ESC [
    case 0x8F: {  // SS3, as long as ESC O
      const Token token = control == 0x9B ? read_csi(bytes) : read_ss3(bytes);
      if (token.kind != Token::Wait) return token;
      // Nobody types these: what is cut off of them is dropped whole, never typed.
      return give_up ? Token::taken(bytes.size()) : Token::waits(KeyDecoder::split_wait);
    }
    default: return Token::taken(2);  // other C1 controls are no keys
  }
}

// A key that is no sequence at the front of `bytes`, with the modifiers `extra` besides its own.
Token read_plain(std::string_view bytes, KeyModifiers extra, bool give_up) {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  const auto key = [&](KeyEvent e) {
    e.modifiers = e.modifiers | extra;
    return Token::taken(1, e);
  };
  switch (byte) {
    case 0x0D:
    case 0x0A: return key(KeyEvent::key(KeyCode::Enter));
    case 0x09: return key(KeyEvent::key(KeyCode::Tab));
    case 0x7F:
    case 0x08: return key(KeyEvent::key(KeyCode::Backspace));
    case 0x00: return key(KeyEvent::character(U' ', KeyModifiers::Control));
    default: break;
  }
  if (byte < 0x1B) return key(KeyEvent::character(U'a' + (byte - 1), KeyModifiers::Control));
  if (byte >= 0x1C && byte < 0x20)
    return key(KeyEvent::character(U'4' + (byte - 0x1C), KeyModifiers::Control));
  if (byte < 0x80) return key(KeyEvent::character(byte));

  // Wait for the rest only if what is there so far can still become a character.
  const std::size_t need = utf8_length(bytes[0]);
  if (!give_up && bytes.size() < need &&
      std::all_of(bytes.begin() + 1, bytes.end(), is_continuation))
    return Token::waits(KeyDecoder::split_wait);
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                  static_cast<utf8proc_ssize_t>(std::min(need, bytes.size())), &cp);
  if (n <= 0) return Token::taken(1);  // invalid: dropped
  if (cp >= 0x80 && cp < 0xA0) return read_c1(bytes, static_cast<char32_t>(cp), give_up);
  return Token::taken(static_cast<std::size_t>(n),
                      KeyEvent::character(static_cast<char32_t>(cp), extra));
}

// One key, event or sequence at the front of `bytes`. With `give_up` it never waits: what is cut
// off is taken as typed.
Token read_key(std::string_view bytes, bool give_up) {
  if (bytes[0] != kEsc) return read_plain(bytes, {}, give_up);
  if (bytes.size() == 1) {
    return give_up ? Token::taken(1, KeyEvent::key(KeyCode::Esc))
                   : Token::waits(KeyDecoder::sequence_wait);
  }
  const char second = bytes[1];
  if (second == kEsc) return Token::taken(1, KeyEvent::key(KeyCode::Esc));
  if (second == '[' || second == 'O') {
    const Token token = second == '[' ? read_csi(bytes) : read_ss3(bytes);
    if (token.kind != Token::Wait) return token;
    // What may be a paste's start marker cut by a slow link waits as long as a reply does.
    if (!give_up) {
      return Token::waits(kPasteStart.starts_with(bytes) ? KeyDecoder::split_wait
                                                         : KeyDecoder::sequence_wait);
    }
  } else if (kReplyStarts.find(second) != std::string_view::npos) {
    // Alt with that key, unless the bytes after it begin a reply.
    const Head head = reply_head(second, bytes.substr(2));
    if (head == Head::Reply) return Token::starts(Token::String, 2);
    if (head == Head::Open && !give_up) return Token::waits(KeyDecoder::split_wait);
  } else {
    Token token = read_plain(bytes.substr(1), KeyModifiers::Alt, give_up);
    if (token.kind != Token::Wait) ++token.size;
    return token;
  }
  // Cut off for good: ESC with its second byte is Alt with that key, the rest keys of their own.
  Token token = read_plain(bytes.substr(1), KeyModifiers::Alt, true);
  ++token.size;
  return token;
}

// Whether a read holds one key and nothing else, as a user types.
bool one_key(std::string_view bytes) {
  const Token token = read_key(bytes, true);
  return token.kind == Token::Take && token.size == bytes.size() && token.event &&
         std::holds_alternative<KeyEvent>(*token.event);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  const bool was_waiting = !std::holds_alternative<Paste>(state_) && !pending_.empty();
  if (!was_waiting) front_since_ = now;
  pending_.append(bytes);
  last_read_ = now;
  // What nobody types waits for each piece a slow link brings of it.
  if (run(false) > 0 || front_wait_ == split_wait) front_since_ = now;
  while (!std::holds_alternative<Paste>(state_) && pending_.size() > sequence_bound) run(true);
}

void KeyDecoder::expire(Clock::time_point now) {
  for (auto due = deadline(); due && now >= *due; due = deadline()) run(true);
}

std::optional<KeyDecoder::Clock::duration> KeyDecoder::time_to_expiry(Clock::time_point now) const {
  const auto due = deadline();
  if (!due) return std::nullopt;
  return std::max(*due - now, Clock::duration::zero());
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (std::holds_alternative<Paste>(state_)) return last_read_ + paste_wait;
  if (std::holds_alternative<LongSequence>(state_)) return last_read_ + skip_wait;
  // A string waits for its end however long: only an ESC cut off inside it waits to be read.
  if (const auto* cut = std::get_if<PasteCut>(&state_)) {
    if (!cut->key_since) return std::nullopt;
    return *cut->key_since + split_wait;
  }
  if (pending_.empty()) return std::nullopt;
  return front_since_ + front_wait_;
}

std::optional<InputEvent> KeyDecoder::next() {
  if (events_.empty()) return std::nullopt;
  InputEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::size_t KeyDecoder::run(bool give_up) {
  std::size_t pos = 0;
  for (bool first = true;; first = false) {
    // Giving up acts on a paste or a skipped run even when no byte waits.
    if (pos == pending_.size() && !(first && give_up)) break;
    const std::size_t state = state_.index();
    const std::size_t used = step(std::string_view(pending_).substr(pos), first && give_up);
    pos += used;
    if (used == 0 && state_.index() == state) break;
  }
  pending_.erase(0, pos);
  return pos;
}

std::size_t KeyDecoder::step(std::string_view bytes, bool give_up) {
  const auto take = [&](const Token& token) -> std::size_t {
    switch (token.kind) {
      case Token::Take:
        if (token.event) events_.push_back(*token.event);
        return token.size;
      case Token::Wait: front_wait_ = token.wait; return 0;
      case Token::String: state_ = String{}; return token.size;
      case Token::LongSequence: state_ = LongSequence{}; return token.size;
      case Token::Paste: state_ = Paste{}; return token.size;
    }
    return 0;
  };

  if (std::holds_alternative<Ground>(state_)) {
    if (give_up && bytes == std::string_view(&kEsc, 1)) {
      events_.push_back(KeyEvent::key(KeyCode::Esc));
      state_ = AfterEsc{front_since_, false};
      return 1;
    }
    return take(read_key(bytes, give_up));
  }

  if (auto* after = std::get_if<AfterEsc>(&state_)) {
    if (bytes[0] == kEsc || (!after->rest_began && front_since_ - after->esc_at >= split_wait)) {
      state_ = Ground{};
      return 0;
    }
    const Head head = after_lone_esc(bytes);
    if (head == Head::Open && !give_up) {
      after->rest_began = true;
      return take(Token::waits(split_wait));
    }
    state_ = Ground{};
    if (head != Head::Reply) return take(read_plain(bytes, {}, give_up));
    // The ESC of a reply or of a paste's start marker, cut off, went as Esc: the rest is no keys.
    if (bytes[0] != '[') return take(Token::starts(Token::String, 1));
    return take(Token::starts(Token::Paste, kPasteStart.size() - 1));
  }

  if (auto* string = std::get_if<String>(&state_)) {
    if (give_up) {  // the ESC that waited ends the string: most likely half its terminator
      state_ = Ground{};
      return 1;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char byte = bytes[i];
      const bool after_c2 = i > 0 ? bytes[i - 1] == kC1Lead : string->after_c2;
      if (byte == '\a' || byte == kCancel || byte == kSubstitute ||
          (byte == kStringTerminator8 && after_c2)) {
        state_ = Ground{};
        return i + 1;
      }
      if (byte == kEsc) {
        if (i + 1 == bytes.size()) {  // it may begin the terminator
          string->after_c2 = false;
          front_wait_ = split_wait;
          return i;
        }
        state_ = Ground{};
        return bytes[i + 1] == '\\' ? i + 2 : i;  // another ESC begins a sequence
      }
    }
    string->after_c2 = bytes.back() == kC1Lead;
    return bytes.size();
  }

  if (auto* sequence = std::get_if<LongSequence>(&state_)) {
    std::size_t i = 0;
    for (; !give_up && i < bytes.size() && sequence->skipped + i < skip_bound; ++i) {
      const char byte = bytes[i];
      if (byte >= 0x20 && byte <= 0x3F) continue;
      state_ = Ground{};
      return byte >= 0x40 && byte <= 0x7E ? i + 1 : i;  // a stray byte counts anew
    }
    sequence->skipped += i;
    if (give_up || sequence->skipped >= skip_bound) state_ = Ground{};  // what follows counts anew
    return i;
  }

  if (auto* paste = std::get_if<Paste>(&state_)) {
    const std::size_t end = find_marker(bytes, kPasteEnd, kPasteEnd8, paste->scanned);
    if (end != std::string_view::npos) {
      hand_on_paste(bytes.substr(0, end), paste->after_cr);
      state_ = Ground{};
      return end + kMarkerSize;
    }
    // The end marker may have begun in the last bytes: the search goes on from there.
    paste->scanned =
        std::max(paste->scanned, bytes.size() - std::min(bytes.size(), kMarkerSize - 1));
    if (give_up) {  // cut short: what the cut leaves over stays in pending_ as the carry
      const std::size_t cut = safe_cut(bytes);
      hand_on_paste(bytes.substr(0, cut), paste->after_cr);
      state_ = PasteCut{bytes.size() - cut, paste->after_cr, paste->resumed, last_read_, {}};
      return cut;
    }
    if (bytes.size() < paste_bound) return 0;
    const std::size_t part = safe_cut(bytes.substr(0, std::min(paste->scanned, paste_bound)));
    hand_on_paste(bytes.substr(0, part), paste->after_cr);
    paste->scanned -= part;
    return part;
  }

  // A paste cut short: `bytes` are what its cut left over and then one read, or only the former.
  auto& cut = std::get<PasteCut>(state_);
  const std::string_view carry = bytes.substr(0, cut.carry), read = bytes.substr(cut.carry);
  const std::size_t start = find_marker(read, kPasteStart, kPasteStart8, 0);
  const std::size_t end = find_marker(read, kPasteEnd, kPasteEnd8, 0);
  const bool window_over = last_read_ >= cut.at + paste_rest_window;
  if (cut.key_since) {
    // One key held after the first cut: the user's when nothing follows it within split_wait, a new
    // paste begins before this one's end or the window is over; else the paste's rest.
    if (give_up || (!read.empty() && (start < end || window_over))) {
      state_ = Ground{};
      return 0;
    }
    if (read.empty()) return 0;
    state_ = Paste{0, cut.after_cr, true};
    return 0;
  }
  if (read.empty()) return 0;
  const auto user_reads = [&] {  // the paste is over: what was left over of it is dropped
    state_ = Ground{};
    return carry.size();
  };
  if (!carry.empty()) {
    // Only the paste's rest continues what it left over.
    if (!continues(carry, read)) return user_reads();
  } else if (window_over) {
    return user_reads();
  } else if (!cut.resumed && cut.after_cr && read == "\n" && last_read_ < cut.at + split_wait) {
    cut.after_cr = false;  // the line feed of the CR that the paste ended with
    return 1;
  } else if (start < end) {  // a new paste before this one's end: its end was lost
    return user_reads();
  } else if (!cut.resumed && end == std::string_view::npos && one_key(read)) {
    // One key after a paste that nothing came of since its first cut: a key typed after a paste
    // whose end was lost, or a piece of the paste between two pauses. What follows tells.
    cut.carry = read.size();
    cut.key_since = last_read_;
    return 0;
  }
  state_ = Paste{0, cut.after_cr, true};
  return 0;
}

void KeyDecoder::hand_on_paste(std::string_view raw, bool& after_cr) {
  if (raw.empty()) return;
  if (after_cr && raw.front() == '\n') raw.remove_prefix(1);
  after_cr = !raw.empty() && raw.back() == '\r';
  std::string text = paste_text(raw);
  if (!text.empty()) events_.push_back(PasteEvent{std::move(text)});
}

}  // namespace gant::tui
