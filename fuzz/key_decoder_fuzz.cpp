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

#include "fuzz/fuzz_check.hpp"
#include "gant/tui/key_decoder.hpp"

using namespace gant::tui;

namespace {

constexpr std::string_view paste_start = "\x1b[200~";
// The end marker in both forms: ESC [ or the 8-bit CSI as UTF-8.
constexpr std::string_view paste_ends[] = {"\x1b[201~",
                                           "\xc2\x9b"
                                           "201~"};

// The events of `bytes` fed in reads of the given sizes, one right after the other or, with
// `paused`, each after a pause longer than any wait; in the end nothing more comes.
std::vector<InputEvent> decode(std::string_view bytes, const std::vector<std::size_t>& sizes,
                               bool paused = false) {
  KeyDecoder decoder;
  const auto pause = std::max({KeyDecoder::sequence_wait, KeyDecoder::split_wait,
                               KeyDecoder::paste_wait, KeyDecoder::skip_wait}) +
                     std::chrono::milliseconds(1);
  KeyDecoder::Clock::time_point now{};
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < bytes.size(); ++i) {
    const std::size_t end =
        sizes.empty() ? bytes.size() : std::min(bytes.size(), pos + sizes[i % sizes.size()]);
    if (paused) {
      now += pause;
      decoder.expire(now);
    }
    decoder.feed(bytes.substr(pos, end - pos), now);
    pos = end;
  }
  decoder.expire(now + pause);
  FUZZ_CHECK(!decoder.time_to_expiry(now + pause));  // nothing waits for ever
  std::vector<InputEvent> events;
  while (auto event = decoder.next()) events.push_back(*event);
  return events;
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
  FUZZ_CHECK(decode(bytes, sizes, true).size() <= bytes.size());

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
  return 0;
}
