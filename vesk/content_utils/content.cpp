#include "vesk/content_utils/content.hpp"

#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_to_document.hpp"
#include "welk_core/util/json_reader.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::content_utils {

namespace {

// Whether a JSON object has the member "document"; any other JSON value reads as an error.
struct DocumentMemberProbe {
  bool has_document = false;
};

}  // namespace

}  // namespace vesk::content_utils

template <>
struct welk_core::util::JsonRead<vesk::content_utils::DocumentMemberProbe> {
  static void read(JsonReader& r, vesk::content_utils::DocumentMemberProbe& out) {
    r.begin_object("a map");
    while (auto key = r.next_key()) {
      out.has_document = out.has_document || *key == "document";
      r.read_colon();
      r.read_raw();  // checked like any JSON value, nesting limit included
    }
    r.end_object();
  }
};

namespace vesk::content_utils {

bool is_block_document(std::string_view content) {
  if (!welk_core::util::is_valid_utf8(content)) return is_block_document(welk_core::util::to_valid_utf8(content));
  const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(content);
  if (trimmed.empty() || trimmed.front() != '{') return false;
  const auto probe = welk_core::util::parse_json<DocumentMemberProbe>(trimmed);
  return probe && probe->has_document;
}

std::string content_to_markdown(std::string_view content) {
  // The reader refuses invalid UTF-8: the repaired text is what is read, or returned.
  if (!welk_core::util::is_valid_utf8(content)) return content_to_markdown(welk_core::util::to_valid_utf8(content));
  if (!is_block_document(content)) return std::string(content);
  const auto wrapper = welk_core::prose::parse_document_wrapper(content);
  if (!wrapper) return std::string(content);
  return welk_core::prose::document_to_markdown(*wrapper);
}

std::string markdown_to_document_json(std::optional<std::string_view> /*previous_content*/, std::string_view markdown) {
  return welk_core::prose::serialize_document(welk_core::prose::markdown_to_document(markdown));
}

}  // namespace vesk::content_utils
