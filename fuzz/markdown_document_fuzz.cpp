// Markdown to the block document and back: the save and load cycle of the content editor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_to_document.hpp"

using namespace welk_core::prose;

namespace {

struct CollectedBlocks : BlockSink {
  std::vector<Block> blocks;
  void add(Block block) override { blocks.push_back(std::move(block)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);

  const DocumentContent first = markdown_to_document(markdown);
  CollectedBlocks streamed;
  markdown_to_blocks(markdown, streamed);
  FUZZ_CHECK(streamed.blocks == first.children);

  // The stored JSON reads back as the same page, and its Markdown is the page's.
  const std::string json = serialize_document(first);
  const auto wrapper = parse_document_wrapper(json);
  FUZZ_CHECK(wrapper.has_value() && wrapper->document == first);
  const std::string saved = document_to_markdown(*wrapper);
  FUZZ_CHECK(document_json_to_markdown(json) == saved);

  // The first save reaches the fixed point: loading what was saved and saving again gives the
  // same page, and that page loads as the same Markdown.
  const DocumentContent second = markdown_to_document(saved);
  FUZZ_CHECK(second == first);
  FUZZ_CHECK(document_to_markdown(DocumentWrapper{second}) == saved);
  return 0;
}
