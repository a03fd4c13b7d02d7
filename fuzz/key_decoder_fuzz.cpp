// The terminal key decoder on bytes that arrive in reads of any size.
//
// Input: one byte n, then n bytes of read sizes (used in turn), then the bytes the terminal sends.

#include <algorithm>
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
constexpr std::string_view paste_end = "\x1b[201~";

// The events of `bytes` fed in reads of the given sizes. A read never ends just after an ESC byte:
// there a lone ESC means the Esc key, so such a split changes what was typed.
std::vector<InputEvent> decode(std::string_view bytes, const std::vector<std::size_t>& sizes) {
  KeyDecoder decoder;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < bytes.size(); ++i) {
    std::size_t end = sizes.empty() ? bytes.size() : std::min(bytes.size(), pos + sizes[i % sizes.size()]);
    while (end < bytes.size() && bytes[end - 1] == '\x1b') ++end;
    decoder.feed(bytes.substr(pos, end - pos));
    pos = end;
  }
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

  // The same bytes pasted arrive as one paste, never as keys.
  std::string text(bytes);
  for (std::size_t at; (at = text.find(paste_end)) != std::string::npos;) text.erase(at, paste_end.size());
  const std::string pasted = std::string(paste_start) + text + std::string(paste_end);
  const std::vector<InputEvent> paste = decode(pasted, sizes);
  FUZZ_CHECK(paste.size() == 1 && std::holds_alternative<NonKeyEvent>(paste[0]) &&
             std::get<NonKeyEvent>(paste[0]).kind == NonKeyEvent::Paste);
  return 0;
}
