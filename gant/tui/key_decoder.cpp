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

// How many of the last bytes begin a UTF-8 character that has not come whole.
std::size_t cut_character(std::string_view bytes) {
  for (std::size_t n = 1; n <= std::min<std::size_t>(3, bytes.size()); ++n) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - n]);
    if (is_continuation(static_cast<char>(lead))) continue;
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > n ? n : 0;
  }
  return 0;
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

}  // namespace

bool KeyDecoder::typed_key(std::string_view bytes) {
  if (find_marker(bytes, kPasteStart, kPasteStart8, 0) != std::string_view::npos ||
      find_marker(bytes, kPasteEnd, kPasteEnd8, 0) != std::string_view::npos)
    return false;
  KeyDecoder probe;
  probe.feed(bytes, Clock::time_point{});
  probe.expire(Clock::time_point{} + std::chrono::hours(1));
  const auto first = probe.next();
  return first && std::holds_alternative<KeyEvent>(*first) && !probe.has_event();
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (mode_ == Mode::PasteStopped) {
    if (!paste_carry_.empty() && now >= paste_stopped_at_ + split_wait) give_up_front();
    // The LF of a CR LF that the pause cut goes with its CR while it may be the paste's rest:
    // alone, only soon after it, as an LF typed later is Enter.
    if (paste_ended_cr_ && bytes.starts_with('\n') &&
        now < paste_stopped_at_ + (typed_key(bytes) ? split_wait : paste_rest_window)) {
      bytes.remove_prefix(1);
      paste_ended_cr_ = false;
      if (bytes.empty()) return;
    }
    // What the pause cut off is completed by the rest, which comes next; else a read of one key
    // is what the user typed, not the tail of the paste.
    const bool rest =
        now < paste_stopped_at_ + paste_rest_window && (!paste_carry_.empty() || !typed_key(bytes));
    mode_ = rest ? Mode::PasteRest : Mode::Ground;
    pending_.append(std::exchange(paste_carry_, {}));
    paste_scanned_ = 0;
  }
  if (lone_esc_at_ && pending_.empty() && now - *lone_esc_at_ >= split_wait) lone_esc_at_.reset();
  const bool was_waiting = !in_paste() && !pending_.empty();
  pending_.append(bytes);
  last_read_ = now;
  if (decode_pending() > 0 || !was_waiting) waiting_since_ = now;
  while (!in_paste() && pending_.size() > sequence_bound) give_up_front();
}

void KeyDecoder::expire(Clock::time_point now) {
  for (auto due = deadline(); due && now >= *due; due = deadline()) give_up_front();
}

std::optional<KeyDecoder::Clock::duration> KeyDecoder::time_to_expiry(Clock::time_point now) const {
  const auto due = deadline();
  if (!due) return std::nullopt;
  return std::max(*due - now, Clock::duration::zero());
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  switch (mode_) {
    case Mode::Paste: return last_read_ + paste_wait;
    case Mode::PasteRest: return last_read_ + paste_rest_wait;
    case Mode::PasteStopped:
      if (!paste_carry_.empty()) return paste_stopped_at_ + split_wait;
      break;
    default: break;
  }
  const auto front_due = waiting_since_ + front_wait_;
  if (mode_ == Mode::LongSequence)
    return pending_.empty() ? last_read_ + skip_wait : std::min(last_read_ + skip_wait, front_due);
  // A string waits for its end however long: only an ESC cut off inside it waits to be read.
  if (pending_.empty()) return std::nullopt;
  return front_due;
}

std::optional<InputEvent> KeyDecoder::next() {
  if (events_.empty()) return std::nullopt;
  InputEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::size_t KeyDecoder::decode_pending() {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    const std::size_t used = decode_front(pos, false);
    if (used == 0) break;
    pos += used;
  }
  consume(pos);
  return pos;
}

void KeyDecoder::give_up_front() {
  if (mode_ == Mode::PasteStopped) {
    // No rest came in time to complete what the pause cut off: it is taken as typed. A rest
    // that comes later is still pasted.
    pending_ = std::exchange(paste_carry_, {});
    consume(decode_front(0, true));
  } else if (mode_ == Mode::String) {
    // The ESC that waits ends the string: most likely the first half of its terminator.
    consume(1);
    mode_ = Mode::Ground;
  } else if (mode_ == Mode::LongSequence) {
    mode_ = Mode::Ground;  // what waits is decoded anew
  } else {
    const bool lone_esc = !in_paste() && pending_ == std::string_view(&kEsc, 1);
    consume(decode_front(0, true));
    if (lone_esc) lone_esc_at_ = waiting_since_;
  }
  decode_pending();
}

std::size_t KeyDecoder::decode_front(std::size_t pos, bool give_up) {
  if (in_paste()) {
    if (mode_ == Mode::Paste || held_rest_is_paste(pos, give_up)) return decode_paste(pos, give_up);
    // No end marker came, or a new paste begins before it: the bytes held are typed keys.
    mode_ = Mode::Ground;
  }
  if (skipping()) {
    const std::size_t used = decode_skipped(pos);
    if (used > 0 || skipping()) return used;
  }
  return decode(pos, give_up);
}

bool KeyDecoder::held_rest_is_paste(std::size_t pos, bool give_up) const {
  // What was searched before held neither marker.
  const std::size_t from = std::max(pos, paste_scanned_);
  const std::size_t end = find_marker(pending_, kPasteEnd, kPasteEnd8, from);
  const std::size_t start = find_marker(pending_, kPasteStart, kPasteStart8, from);
  if (start < end) return false;
  return end != std::string::npos || !give_up;
}

void KeyDecoder::consume(std::size_t n) {
  pending_.erase(0, n);
  paste_scanned_ = paste_scanned_ > n ? paste_scanned_ - n : 0;
}

std::size_t KeyDecoder::wait_for_more(Clock::duration wait) {
  front_wait_ = wait;
  return 0;
}

std::size_t KeyDecoder::decode(std::size_t pos, bool give_up) {
  if (pending_[pos] != kEsc) {
    const Head head = lone_esc_at_ && pos == 0 ? after_lone_esc(pending_) : Head::Keys;
    if (head == Head::Open && !give_up) return wait_for_more(split_wait);
    lone_esc_at_.reset();
    if (head != Head::Reply) return decode_plain(pos, {}, give_up);
    // The ESC of a reply or of a paste's start marker, cut off, went as Esc: the rest is no keys.
    if (pending_[0] != '[') {
      start_skipping(Mode::String);
      return 1;
    }
    mode_ = Mode::Paste;
    paste_scanned_ = kPasteStart.size() - 1;
    return paste_scanned_;
  }
  lone_esc_at_.reset();
  if (pos + 1 == pending_.size()) {
    if (!give_up) return wait_for_more(sequence_wait);
    events_.push_back(KeyEvent::key(KeyCode::Esc));
    return 1;
  }
  const char second = pending_[pos + 1];
  if (second == kEsc) {
    events_.push_back(KeyEvent::key(KeyCode::Esc));
    return 1;
  }
  std::size_t used = 0;
  if (second == '[' || second == 'O') {
    used = second == '[' ? decode_csi(pos) : decode_ss3(pos);
    if (used == 0 && !give_up) {
      // What may be a paste's start marker cut by a slow link waits as long as a reply does.
      const bool paste = kPasteStart.starts_with(std::string_view(pending_).substr(pos));
      return wait_for_more(paste ? split_wait : sequence_wait);
    }
  } else if (kReplyStarts.find(second) != std::string_view::npos) {
    // Alt with that key, unless the bytes after it begin a reply.
    switch (reply_head(second, std::string_view(pending_).substr(pos + 2))) {
      case Head::Reply: start_skipping(Mode::String); return 2;
      case Head::Open:
        if (!give_up) return wait_for_more(split_wait);
        break;
      case Head::Keys: break;
    }
  } else {
    const std::size_t key = decode_plain(pos + 1, KeyModifiers::Alt, give_up);
    return key == 0 ? 0 : key + 1;
  }
  if (used > 0) return used;
  // Cut off for good: ESC with its second byte is Alt with that key, the rest keys of their own.
  return decode_plain(pos + 1, KeyModifiers::Alt, true) + 1;
}

std::size_t KeyDecoder::decode_paste(std::size_t pos, bool give_up) {
  const std::size_t end =
      find_marker(pending_, kPasteEnd, kPasteEnd8, std::max(pos, paste_scanned_));
  if (end != std::string::npos) {
    push_paste(std::string_view(pending_).substr(pos, end - pos));
    mode_ = Mode::Ground;
    return end - pos + kMarkerSize;
  }
  // The end marker may have begun in the last bytes: the search goes on from there.
  constexpr std::size_t kept = kMarkerSize - 1;
  paste_scanned_ = std::max(pos, pending_.size() > kept ? pending_.size() - kept : 0);
  if (give_up) {
    // The paste stops short. What the pause cut off at its end (part of a character or of the end
    // marker) is kept for the rest, and the LF of a CR LF it cut goes with the CR.
    const std::string_view held = std::string_view(pending_).substr(pos);
    const std::size_t cut = std::max(cut_marker(held), cut_character(held));
    const std::string_view taken = held.substr(0, held.size() - cut);
    push_paste(taken);
    mode_ = Mode::PasteStopped;
    paste_stopped_at_ = last_read_;
    paste_carry_ = held.substr(taken.size());
    paste_ended_cr_ = cut == 0 && taken.ends_with('\r');
    return held.size();
  }
  if (pending_.size() - pos < paste_bound) return 0;
  std::size_t cut = std::min(paste_scanned_, pos + paste_bound);
  for (int back = 0; back < 3 && cut > pos && is_continuation(pending_[cut]); ++back) --cut;
  if (cut > pos && pending_[cut - 1] == '\r') --cut;  // CR LF stays one line break
  push_paste(std::string_view(pending_).substr(pos, cut - pos));
  return cut - pos;
}

void KeyDecoder::start_skipping(Mode what) {
  mode_ = what;
  skipped_ = 0;
  string_ended_c2_ = false;
}

std::size_t KeyDecoder::decode_skipped(std::size_t pos) {
  const std::string_view rest = std::string_view(pending_).substr(pos);
  if (mode_ == Mode::String) return skip_string(rest);
  std::size_t i = 0;
  for (; i < rest.size() && skipped_ + i < skip_bound; ++i) {
    const char byte = rest[i];
    if (byte >= 0x20 && byte <= 0x3F) continue;
    mode_ = Mode::Ground;
    return byte >= 0x40 && byte <= 0x7E ? i + 1 : i;  // a stray byte counts anew
  }
  skipped_ += i;
  if (skipped_ >= skip_bound) mode_ = Mode::Ground;
  return i;
}

std::size_t KeyDecoder::skip_string(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char byte = rest[i];
    const bool after_c2 = i > 0 ? rest[i - 1] == kC1Lead : string_ended_c2_;
    if (byte == '\a' || byte == kCancel || byte == kSubstitute ||
        (byte == kStringTerminator8 && after_c2)) {
      mode_ = Mode::Ground;
      return i + 1;
    }
    if (byte == kEsc) {
      if (i + 1 == rest.size()) {  // it may begin the terminator
        front_wait_ = split_wait;
        return i;
      }
      mode_ = Mode::Ground;
      return rest[i + 1] == '\\' ? i + 2 : i;  // another ESC begins a sequence
    }
  }
  string_ended_c2_ = !rest.empty() && rest.back() == kC1Lead;
  return rest.size();
}

void KeyDecoder::push_paste(std::string_view raw) {
  std::string text = paste_text(raw);
  if (!text.empty()) events_.push_back(PasteEvent{std::move(text)});
}

std::size_t KeyDecoder::decode_plain(std::size_t pos, KeyModifiers extra, bool give_up) {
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
    if (continues && !give_up) return wait_for_more(split_wait);
  }
  utf8proc_int32_t cp = 0;
  const auto n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(pending_.data() + pos),
                       static_cast<utf8proc_ssize_t>(std::min(need, pending_.size() - pos)), &cp);
  if (n <= 0) return 1;  // invalid: dropped
  if (cp >= 0x80 && cp < 0xA0) return decode_c1(pos, cp, give_up);
  KeyEvent e = KeyEvent::character(static_cast<char32_t>(cp));
  e.modifiers = extra;
  events_.push_back(e);
  return static_cast<std::size_t>(n);
}

std::size_t KeyDecoder::decode_c1(std::size_t pos, char32_t control, bool give_up) {
  switch (control) {
    case 0x90:  // DCS
    case 0x98:  // SOS
    case 0x9D:  // OSC
    case 0x9E:  // PM
    case 0x9F:  // APC
      start_skipping(Mode::String);
      return 2;
    case 0x9B:    // CSI, as long as ESC [
    case 0x8F: {  // SS3, as long as ESC O
      // Nobody types these: what is cut off of them is dropped whole, never typed.
      const std::size_t used = control == 0x9B ? decode_csi(pos) : decode_ss3(pos);
      if (used > 0) return used;
      return give_up ? pending_.size() - pos : wait_for_more(split_wait);
    }
    default: return 2;  // other C1 controls are no keys
  }
}

std::size_t KeyDecoder::decode_csi(std::size_t pos) {
  const std::string_view rest = std::string_view(pending_).substr(pos);
  // ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E)
  std::size_t i = 2;
  while (i < rest.size() && rest[i] >= 0x30 && rest[i] <= 0x3F) ++i;
  const std::string_view params = rest.substr(2, i - 2);
  while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x2F) ++i;
  if (i >= sequence_bound) {  // no key is that long: dropped, up to its final byte
    start_skipping(Mode::LongSequence);
    return sequence_bound;
  }
  if (i >= rest.size()) return 0;
  const char final = rest[i];
  if (final < 0x40 || final > 0x7E) return i;  // malformed: dropped up to the stray byte
  const std::size_t length = i + 1;

  if (final == '~' && params == "200" && length == kPasteStart.size()) {
    mode_ = Mode::Paste;
    paste_scanned_ = pos + length;
    return length;
  }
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
  // A cursor position report, row and column: no key. F3 with modifiers is row 1.
  if (final == 'R' && values.size() == 2 && values[0] != 1) return length;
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
  if (i >= sequence_bound) {
    start_skipping(Mode::LongSequence);
    return sequence_bound;
  }
  if (i >= rest.size()) return 0;
  const std::vector<int> values = parse_params(rest.substr(2, i - 2));
  const KeyModifiers m = modifiers_from(values.size() > 1 ? values[1] : values[0]);
  if (const auto key = letter_key(rest[i], m)) events_.push_back(*key);
  return i + 1;
}

}  // namespace gant::tui
