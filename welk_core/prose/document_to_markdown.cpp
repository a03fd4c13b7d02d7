#include "welk_core/prose/document_to_markdown.hpp"

#include <algorithm>

namespace welk_core::prose {

namespace {

bool mark_on(const AttributeMap& attributes, const char* key) {
  const auto it = attributes.find(key);
  return it != attributes.end() && it->second.is_boolean() && it->second.get<bool>();
}

void append_marked(std::string& out, std::string_view insert, const AttributeMap* attributes) {
  if (attributes == nullptr || attributes->empty()) {
    out += insert;
    return;
  }
  const bool bold = mark_on(*attributes, "bold");
  const bool italic = mark_on(*attributes, "italic");
  const bool code = mark_on(*attributes, "code");
  const bool strike = mark_on(*attributes, "strike");
  if (bold) out += "**";
  if (italic) out += '*';
  if (code) out += '`';
  if (strike) out += "~~";
  out += insert;
  if (strike) out += "~~";
  if (code) out += '`';
  if (italic) out += '*';
  if (bold) out += "**";
}

void append_delta(std::string& out, const Block& block) {
  if (!block.data || !block.data->delta) return;
  for (const DeltaOp& op : *block.data->delta) {
    append_marked(out, op.insert, op.attributes ? &*op.attributes : nullptr);
  }
}

// Each line of `text` behind "> "; a final line feed ends the last line, CR LF counts as LF.
void append_quote(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += "> ";
    out += line;
    out += '\n';
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// A fence longer than any run of its character in the code, so the code cannot close it early.
// Backquotes unless the language holds one, which a backquote fence does not allow.
std::string code_fence(std::string_view code, const std::optional<std::string>& language) {
  const char mark = language && language->find('`') != std::string::npos ? '~' : '`';
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == mark ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), mark);
}

// Whether `text` has several lines, none of them blank: only then is it one underlined heading.
bool underlines_as_heading(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t nl = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, nl - start);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return false;
    start = nl + 1;
  }
  return true;
}

void append_block(std::string& out, const Block& block) {
  const BlockData* data = block.data ? &*block.data : nullptr;
  switch (block.type) {
    case BlockType::Paragraph:
      append_delta(out, block);
      out += '\n';
      break;
    case BlockType::Heading1:
    case BlockType::Heading2:
    case BlockType::Heading3:
    case BlockType::Heading4:
    case BlockType::Heading5:
    case BlockType::Heading6: {
      const std::size_t level = static_cast<std::size_t>(block.type) - static_cast<std::size_t>(BlockType::Heading1) + 1;
      const std::string text = delta_to_markdown(block);
      if (level <= 2 && underlines_as_heading(text)) {
        // A heading of several lines only reads back as one in the underlined form.
        out += text;
        out += level == 1 ? "\n===\n" : "\n---\n";
        break;
      }
      out.append(level, '#');
      out += ' ';
      out += text;
      out += '\n';
      break;
    }
    case BlockType::Quote:
      append_quote(out, delta_to_markdown(block));
      break;
    case BlockType::Code: {
      const std::string code = delta_to_markdown(block);
      const std::optional<std::string> no_language;
      const std::optional<std::string>& language = data ? data->language : no_language;
      const std::string fence = code_fence(code, language);
      out += fence;
      if (language) out += *language;
      out += '\n';
      out += code;
      out += '\n';
      out += fence;
      out += '\n';
      break;
    }
    case BlockType::BulletList:
      out += "- ";
      append_delta(out, block);
      out += '\n';
      break;
    case BlockType::TodoList:
      out += (data && data->checked == true) ? "- [x] " : "- [ ] ";
      append_delta(out, block);
      out += '\n';
      break;
    case BlockType::OrderedList:
      out += std::to_string(data && data->order ? *data->order : 1U);
      out += ". ";
      append_delta(out, block);
      out += '\n';
      break;
    case BlockType::Divider:
      out += "---\n";
      break;
    case BlockType::Image:
      out += "![";
      append_delta(out, block);
      out += "](";
      if (data && data->url) out += *data->url;
      out += ")\n";
      break;
    case BlockType::Callout:
      out += data && data->icon ? std::string_view(*data->icon) : std::string_view("💡");
      out += ' ';
      append_delta(out, block);
      out += '\n';
      break;
  }
}

}  // namespace

std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes) {
  std::string out;
  append_marked(out, insert, attributes);
  return out;
}

std::string delta_to_markdown(const Block& block) {
  std::string out;
  append_delta(out, block);
  return out;
}

void append_block_markdown(std::string& out, const Block& block, std::optional<BlockType> previous) {
  if (previous && !(is_list_block_type(*previous) && is_list_block_type(block.type))) out += '\n';
  append_block(out, block);
}

void blocks_to_markdown(const DocumentWrapper& wrapper, std::string& out) {
  std::optional<BlockType> previous;
  for (const Block& block : wrapper.document.children) {
    append_block_markdown(out, block, previous);
    previous = block.type;
  }
}

std::string document_to_markdown(const DocumentWrapper& wrapper) {
  std::string out;
  blocks_to_markdown(wrapper, out);
  return out;
}

}  // namespace welk_core::prose
