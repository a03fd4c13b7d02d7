// The terminal key decoder on bytes that arrive in reads of any size.
//
// Input: one byte n, then n bytes of read sizes (used in turn), then the bytes the terminal sends.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <utf8proc.h>

#include "fuzz/fuzz_check.hpp"
#include "gant/tui/key_decoder.hpp"

using namespace gant::tui;

namespace {

constexpr std::string_view paste_start = "\x1b[200~";
// The end marker in both forms: ESC [ or the 8-bit CSI as UTF-8.
constexpr std::string_view paste_ends[] = {"\x1b[201~",
                                           "\xc2\x9b"
                                           "201~"};

using Clock = KeyDecoder::Clock;
// Longer than any wait.
constexpr Clock::duration long_pause = std::max({KeyDecoder::sequence_wait, KeyDecoder::split_wait,
                                                 KeyDecoder::paste_wait, KeyDecoder::skip_wait}) +
                                       std::chrono::milliseconds(1);
// As long as a slow link may keep the pieces of a paste apart.
constexpr Clock::duration link_pause = std::chrono::milliseconds(1500);

// Where reads of the given sizes end in `bytes` (the last one at its end).
std::vector<std::size_t> read_ends(std::size_t size, const std::vector<std::size_t>& sizes) {
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0, i = 0; pos < size; ++i) {
    pos = sizes.empty() ? size : std::min(size, pos + sizes[i % sizes.size()]);
    ends.push_back(pos);
  }
  return ends;
}

// The events of `bytes` fed in reads of the given sizes, each after `pause` (none: one right after
// the other); in the end nothing more comes.
std::vector<InputEvent> decode(std::string_view bytes, const std::vector<std::size_t>& sizes,
                               Clock::duration pause = {}) {
  KeyDecoder decoder;
  Clock::time_point now{};
  std::size_t pos = 0;
  for (const std::size_t end : read_ends(bytes.size(), sizes)) {
    if (pause > Clock::duration::zero()) {
      now += pause;
      decoder.expire(now);
    }
    decoder.feed(bytes.substr(pos, end - pos), now);
    pos = end;
  }
  decoder.expire(now + long_pause);
  FUZZ_CHECK(!decoder.time_to_expiry(now + long_pause));  // nothing waits for ever
  std::vector<InputEvent> events;
  while (auto event = decoder.next()) events.push_back(*event);
  return events;
}

// Consecutive pastes as one.
std::vector<InputEvent> joined(const std::vector<InputEvent>& events) {
  std::vector<InputEvent> out;
  for (const InputEvent& e : events) {
    const auto* paste = std::get_if<PasteEvent>(&e);
    auto* last = out.empty() ? nullptr : std::get_if<PasteEvent>(&out.back());
    if (paste && last)
      last->text += paste->text;
    else
      out.push_back(e);
  }
  return out;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const std::uint8_t*>(bytes.data() + i),
                                    static_cast<utf8proc_ssize_t>(bytes.size() - i), &cp);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < count; ++i) sizes.push_back(data[1 + i] + 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

  // Where the reads end plays no part, and every event takes at least one byte.
  const std::vector<InputEvent> whole = decode(bytes, {});
  FUZZ_CHECK(whole.size() <= bytes.size());
  FUZZ_CHECK(decode(bytes, sizes) == whole);
  FUZZ_CHECK(decode(bytes, sizes, long_pause).size() <= bytes.size());

  // The same bytes pasted arrive as one paste (none when nothing of them is text), never as keys.
  std::string text(bytes);
  for (bool found = true; found;) {
    found = false;
    for (const std::string_view end : paste_ends)
      for (std::size_t at; (at = text.find(end)) != std::string::npos; found = true)
        text.erase(at, end.size());
  }
  const std::string pasted = std::string(paste_start) + text + std::string(paste_ends[0]);
  const std::vector<InputEvent> paste = decode(pasted, sizes);
  FUZZ_CHECK(paste.empty() || (paste.size() == 1 && std::holds_alternative<PasteEvent>(paste[0])));

  // However a slow link pauses it, as in one write, but for a start marker cut right after its
  // ESC, which reads as an Esc first on purpose. Text that is no valid UTF-8 or holds an ESC or an
  // 8-bit CSI may leave a cut what no rest continues.
  const std::vector<std::size_t> ends = read_ends(pasted.size(), sizes);
  if (ends.front() > 1 && valid_utf8(text) && text.find_first_of('\x1b') == std::string::npos &&
      text.find("\xc2\x9b") == std::string::npos)
    FUZZ_CHECK(joined(decode(pasted, sizes, link_pause)) == paste);
  return 0;
}
