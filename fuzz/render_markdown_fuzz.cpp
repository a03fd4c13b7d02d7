// The preview's Markdown renderer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "welk_core/util/utf8.hpp"

using gant::tui::md_view::render_markdown;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  const gant::tui::StyledText first = render_markdown(markdown);
  // The terminal is handed text only, whatever bytes came in.
  for (const auto& line : first.lines) {
    for (const auto& span : line.spans) FUZZ_CHECK(welk_core::util::is_valid_utf8(span.content));
  }
  // Drawing again (code highlighting now comes from its cache) gives the same lines.
  FUZZ_CHECK(render_markdown(markdown) == first);
  return 0;
}
