// A stored block document as JSON text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"

using namespace welk_core::prose;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto wrapper = parse_document_wrapper(text);

  // The streaming Markdown writer reads exactly what the reader reads.
  const auto streamed = document_json_to_markdown(text);
  FUZZ_CHECK(streamed.has_value() == wrapper.has_value());
  if (!wrapper) return 0;
  FUZZ_CHECK(*streamed == document_to_markdown(*wrapper));

  // Written again, the page reads back the same, and a second writing equals the first.
  const std::string written = serialize_document(*wrapper);
  const auto again = parse_document_wrapper(written);
  FUZZ_CHECK(again.has_value() && *again == *wrapper);
  FUZZ_CHECK(serialize_document(*again) == written);
  return 0;
}
