// Markdown to the block document and back: the save and load cycle of the content editor.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "markdown/markdown_tree.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_to_document.hpp"

using namespace welk_core::prose;

namespace {

struct CollectedBlocks : BlockSink {
  std::vector<Block> blocks;
  void add(Block block) override { blocks.push_back(std::move(block)); }
};

std::string_view text_of(const Block& block) {
  if (!block.data || !block.data->delta || block.data->delta->empty()) return {};
  return block.data->delta->front().insert;
}

// A line of a block's text without the escape that the table of line starts may have put before
// it: what the source holds.
std::string without_line_start_escape(std::string_view line) {
  for (const std::string_view reference : {"&#10;", "&#32;", "&#9;", "\\"}) {
    if (line.starts_with(reference)) return std::string(line.substr(reference.size()));
  }
  // A check box after a form feed or vertical tab.
  if (line.starts_with('\f') || line.starts_with('\v')) {
    const std::size_t box = std::min(line.find_first_not_of(" \t\v\f"), line.size());
    if (line.substr(box).starts_with('\\'))
      return std::string(line.substr(0, box)) + std::string(line.substr(box + 1));
  }
  const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
  if (digits > 0 && line.substr(digits).starts_with('\\'))
    return std::string(line.substr(0, digits)) + std::string(line.substr(digits + 1));
  return std::string(line);
}

// A line of raw HTML that would take the blocks after it, held as its characters: without its
// escapes and references.
std::string without_escapes(std::string_view line) {
  std::string out;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      out += line[++at];
    } else if (line.substr(at).starts_with("&#32;")) {
      out += ' ';
      at += 4;
    } else if (line.substr(at).starts_with("&#9;")) {
      out += '\t';
      at += 3;
    } else {
      out += line[at];
    }
  }
  return out;
}

// Where the next line feed written as its reference stands in text held as its characters, from
// `from` on, or its end: an escaped "&" starts no reference.
std::size_t line_feed_reference(std::string_view characters, std::size_t from) {
  std::size_t at = characters.find("&#10;", from);
  while (at != std::string_view::npos && at > 0 && characters[at - 1] == '\\')
    at = characters.find("&#10;", at + 1);
  return std::min(at, characters.size());
}

// Whether each line of the block's text stands in `source` as typed, but for the escape of its
// start: the reader cut it from there. A code block's text is the parser's, its tabs within an
// item's indent made spaces, as may be those of an HTML block; raw HTML that would take the
// blocks after it is held as its characters.
bool cut_from_source(const Block& block, std::string_view source) {
  if (block.type == BlockType::Code || block.type == BlockType::Divider) return true;
  const std::string_view text = text_of(block);
  // A task item without text of its own holds its check box.
  if (block.type == BlockType::BulletList && (text == "[ ]" || text == "[x]")) return true;
  const auto in_source = [&](std::string_view line) {
    const std::size_t from = std::min(line.find_first_not_of(' '), line.size());
    return source.find(line.substr(from)) != std::string_view::npos;
  };
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (!in_source(line) && !in_source(without_line_start_escape(line))) {
      std::string_view characters = line;
      for (std::size_t from = 0; from <= characters.size();) {
        const std::size_t part_end = line_feed_reference(characters, from);
        const std::string part = without_escapes(characters.substr(from, part_end - from));
        if (!in_source(part)) return false;
        from = part_end + 5;
      }
    }
    at = end + 1;
  }
  return true;
}

// The forms the first line of a block's text may stand in the source in: as typed, without the
// escape of its start, or, held as its characters, without its escapes. Spaces opening them left
// out, as are forms of an escape alone.
std::vector<std::string> first_line_forms(const Block& block) {
  const std::string_view text = text_of(block);
  const std::string_view line = text.substr(0, text.find('\n'));
  std::vector<std::string> forms;
  for (std::string form : {std::string(line), without_line_start_escape(line),
                           without_escapes(line.substr(0, line_feed_reference(line, 0)))}) {
    form.erase(0, std::min(form.find_first_not_of(' '), form.size()));
    if (!form.empty()) forms.push_back(std::move(form));
  }
  return forms;
}

// Whether `at` starts a line's text: only container marks, heading marks and white space stand
// before it on its line.
bool starts_line_text(std::string_view source, std::size_t at) {
  const std::size_t line = source.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = at == 0 || line == std::string_view::npos ? 0 : line + 1;
  return source.substr(from, at - from).find_first_not_of(" \t>-+*#.)[]xX0123456789") ==
         std::string_view::npos;
}

// Whether the blocks come in the order they were typed: each block's first line stands in the
// source after the one before's. A list item without text (a task item's, bullet or ordered,
// holds its check box) comes after the blocks nested in it, so only its marker is looked for:
// before the next block's text, where that text starts a line once only, so that its place is
// sure.
bool in_typed_order(const std::vector<Block>& blocks, std::string_view source) {
  std::size_t from = 0;
  bool item_without_text = false;
  for (const Block& block : blocks) {
    if (block.type == BlockType::Code || block.type == BlockType::Divider) continue;
    const std::string_view text = text_of(block);
    if (is_list_block_type(block.type) && (text.empty() || text == "[ ]" || text == "[x]")) {
      item_without_text = true;
      continue;
    }
    std::optional<std::size_t> first;
    std::vector<std::size_t> line_starts;
    for (const std::string& form : first_line_forms(block)) {
      const std::size_t at = source.find(form, from);
      if (at != std::string_view::npos && (!first || at < *first)) first = at;
      for (std::size_t k = source.find(form); k != std::string_view::npos;
           k = source.find(form, k + 1)) {
        if (starts_line_text(source, k) && std::ranges::find(line_starts, k) == line_starts.end())
          line_starts.push_back(k);
      }
    }
    if (!first) return false;
    if (item_without_text && line_starts.size() == 1 &&
        source.substr(0, line_starts.front()).find_first_of("-+*.)") == std::string::npos)
      return false;
    item_without_text = false;
    from = *first + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> readable = markdown::as_the_parser_reads(markdown);
  const std::string_view source = readable ? std::string_view(*readable) : markdown;

  const DocumentContent first = markdown_to_document(markdown);
  CollectedBlocks streamed;
  markdown_to_blocks(markdown, streamed);
  FUZZ_CHECK(streamed.blocks == first.children);
  for (const Block& block : first.children) FUZZ_CHECK(cut_from_source(block, source));
  FUZZ_CHECK(in_typed_order(first.children, source));

  // The stored JSON reads back as the same page, and its Markdown is the page's.
  const std::string json = serialize_document(first);
  const auto wrapper = parse_document_wrapper(json);
  FUZZ_CHECK(wrapper.has_value() && wrapper->document == first);
  const std::string saved = document_to_markdown(*wrapper);
  FUZZ_CHECK(document_json_to_markdown(json) == saved);

  // The written page reads back as the same blocks, and is written again the same.
  const DocumentContent second = markdown_to_document(saved);
  FUZZ_CHECK(second == first);
  FUZZ_CHECK(document_to_markdown(DocumentWrapper{second}) == saved);
  return 0;
}
