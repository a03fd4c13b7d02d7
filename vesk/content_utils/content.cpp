#include "vesk/content_utils/content.hpp"

#include "welk_core/prose/document_json.hpp"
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

namespace {

bool reads_as_block_document(std::string_view content) {
  const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(content);
  if (!trimmed.starts_with('{')) return false;
  const auto probe = welk_core::util::parse_json<DocumentMemberProbe>(trimmed);
  return probe && probe->has_document;
}

// Whether JSON text that reads nests deeper than the reader allows (127 levels). The document
// reader skips unknown members without that limit; the document test does not.
bool nests_too_deep(std::string_view json) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > 127) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The Markdown of a block document, when `content` is one and reads as one. A text that starts
// with "{" and reads as a document is one unless it nests too deep, which saves reading it twice.
// Trimmed as is_block_document trims it, so that white space JSON does not allow (a no-break
// space) does not leave a document shown as its JSON.
std::optional<std::string> document_as_markdown(std::string_view content) {
  const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(content);
  if (!trimmed.starts_with('{')) return std::nullopt;
  auto markdown = welk_core::prose::document_json_to_markdown(trimmed);
  if (!markdown || nests_too_deep(trimmed)) return std::nullopt;
  return std::move(*markdown);
}

}  // namespace

// The JSON reader refuses invalid UTF-8, so only a text that fails is checked for it, and then
// read again repaired: the common case passes over the text once.
bool is_block_document(std::string_view content) {
  if (reads_as_block_document(content)) return true;
  return !welk_core::util::is_valid_utf8(content) &&
         reads_as_block_document(welk_core::util::to_valid_utf8(content));
}

std::string content_to_markdown(std::string_view content) {
  if (auto markdown = document_as_markdown(content)) return std::move(*markdown);
  if (welk_core::util::is_valid_utf8(content)) return std::string(content);
  return content_to_markdown(welk_core::util::to_valid_utf8(content));
}

// Written block by block as the blocks are made, the same text as serialize_document of
// markdown_to_document, without holding the page.
std::string markdown_to_document_json(std::optional<std::string_view> /*previous_content*/,
                                      std::string_view markdown) {
  // Room for the text and some blocks' layout at once; the rest grows as needed, so that text of
  // blank lines alone does not set aside room for blocks it never makes.
  struct Writer final : welk_core::prose::BlockSink {
    explicit Writer(std::size_t expected_size) : json("page", expected_size) {}
    welk_core::prose::DocumentJsonWriter json;
    void add(welk_core::prose::Block block) override { json.add(block); }
  } writer(markdown.size() + 4096);
  welk_core::prose::markdown_to_blocks(markdown, writer);
  std::string json = std::move(writer.json).finish();
  if (json.capacity() > 2 * json.size() + 4096) json.shrink_to_fit();
  return json;
}

}  // namespace vesk::content_utils
