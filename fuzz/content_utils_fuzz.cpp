// The content utilities on stored content, which may be Markdown or a block document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/content_utils/strip_markdown.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/markdown_to_document.hpp"
#include "welk_core/util/utf8.hpp"

using namespace vesk::content_utils;
using welk_core::util::is_valid_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  const std::string markdown = content_to_markdown(content);
  FUZZ_CHECK(is_valid_utf8(markdown));
  if (!is_block_document(content)) FUZZ_CHECK(markdown == welk_core::util::to_valid_utf8(content));

  // The one-line summary of a list row.
  const std::string summary = strip_markdown(content);
  FUZZ_CHECK(is_valid_utf8(summary));
  FUZZ_CHECK(summary.find('\n') == std::string::npos);

  // Saving the editor's text stores a block document; loading it and saving again stores the same.
  const std::string stored = markdown_to_document_json(std::nullopt, markdown);
  FUZZ_CHECK(stored == welk_core::prose::serialize_document(
                           welk_core::prose::markdown_to_document(markdown)));
  FUZZ_CHECK(is_block_document(stored));
  const std::string loaded = content_to_markdown(stored);
  const std::string stored_again = markdown_to_document_json(stored, loaded);
  FUZZ_CHECK(stored_again == stored);

  // Saved with the content it was loaded from, text left as it was keeps every block, and an
  // edited text reads back as the edited Markdown reads, whichever blocks keep their stored form.
  const bool read_as_document = markdown != welk_core::util::to_valid_utf8(content);
  if (read_as_document)
    FUZZ_CHECK(content_to_markdown(markdown_to_document_json(content, markdown)) == markdown);
  const std::string edited = "Edited\n\n" + markdown;
  const auto reads_as = [](std::string_view json) {
    return welk_core::prose::markdown_to_document(content_to_markdown(json));
  };
  const std::string saved_edited = markdown_to_document_json(content, edited);
  FUZZ_CHECK(reads_as(saved_edited) == reads_as(markdown_to_document_json(std::nullopt, edited)));

  // The blocks of a page that the edit left keep their stored form and their order.
  if (read_as_document) {
    const auto blocks = [](std::string_view json) {
      if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
      return welk_core::prose::parse_document_wrapper(json).value().document.children;
    };
    std::vector<welk_core::prose::Block> kept = blocks(saved_edited);
    const auto typed = std::ranges::find_if(kept, [](const welk_core::prose::Block& block) {
      return block == welk_core::prose::markdown_to_document("Edited").children.front();
    });
    FUZZ_CHECK(typed != kept.end());
    kept.erase(typed);
    FUZZ_CHECK(kept == blocks(markdown_to_document_json(content, markdown)));
  }
  return 0;
}
