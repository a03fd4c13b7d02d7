#include "welk_core/prose/markdown_to_document.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markdown/markdown_events.hpp"
#include "welk_core/prose/markdown_syntax.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::prose {

namespace {

using markdown::MarkdownEvent;
using markdown::MarkdownEventKind;
using markdown::MarkdownEventSink;
using markdown::MarkdownTag;

struct ListFrame {
  std::uint32_t number = 1;  // of the next item of an ordered list
  bool ordered = false;
  std::optional<bool> task = std::nullopt;  // the current item's marker: checked or not
  bool item_block_made = false;
};

bool parentheses_balance(std::string_view url) {
  int depth = 0;
  for (const char c : url) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth < 0) return false;
  }
  return depth == 0;
}

// A link or image destination written so that it reads back as the same destination: in angle
// brackets when it holds white space or control characters, escaped where the parser would
// otherwise read it differently.
std::string markdown_destination(std::string_view url) {
  const bool pointy = std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
  const bool escape_parentheses = !pointy && !parentheses_balance(url);
  std::string out;
  out.reserve(url.size() + 2);
  if (pointy) out += '<';
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '&' && starts_entity(url, i)) {
      out += "&amp;";  // entities are decoded before backslash escapes
      continue;
    }
    if (c == '\\' || c == '<' || c == '>' || (escape_parentheses && (c == '(' || c == ')'))) out += '\\';
    out += c;
  }
  if (pointy) out += '>';
  return out;
}

// A link title between quotation marks, escaped so that it reads back as the same title.
std::string markdown_title(std::string_view title) {
  std::string out = " \"";
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '&' && starts_entity(title, i)) {
      out += "&amp;";
      continue;
    }
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Whether "<url>" is an autolink to `url`: a scheme of 2 to 32 characters, a colon, and no
// white space, control character, angle bracket or entity reference.
bool is_autolink_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2 || colon > 32 || !is_ascii_alpha(url[0])) {
    return false;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!is_ascii_alnum(c) && c != '+' && c != '.' && c != '-') return false;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '<' || c == '>') return false;
    if (c == '&' && starts_entity(url, i)) return false;
  }
  return true;
}

Block text_block(BlockType type, std::string text) {
  Block block{type, BlockData{}};
  block.data->delta.emplace().push_back(DeltaOp{std::move(text), std::nullopt});  // no copy of the text
  return block;
}

// The containers that hold the reading position, innermost last: what pending text belongs to.
enum class Container { Quote, Item };

class BlockBuilder final : public MarkdownEventSink {
 public:
  explicit BlockBuilder(BlockSink& blocks) : blocks_(blocks) {}

  void on_event(const MarkdownEvent& event) override {
    switch (event.kind) {
      case MarkdownEventKind::Start: start(event); break;
      case MarkdownEventKind::End: end(event); break;
      case MarkdownEventKind::Text: append(event.text); break;
      case MarkdownEventKind::Code: append_code_span(event.text); break;
      case MarkdownEventKind::SoftBreak:
      case MarkdownEventKind::HardBreak: append("\n"); break;
      case MarkdownEventKind::TaskMarker:
        if (!list_stack_.empty()) list_stack_.back().task = event.checked;
        break;
      case MarkdownEventKind::ThematicBreak:
        keep_pending_text();
        blocks_.add(Block{BlockType::Divider, std::nullopt});
        break;
      case MarkdownEventKind::Html:
      case MarkdownEventKind::InlineHtml: break;
    }
  }

 private:
  // Backquotes one longer than any run inside, padded where the code's own edges would
  // otherwise be read as part of the fence or stripped, so the span reads back unchanged.
  void append_code_span(std::string_view code) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : code) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    const bool all_spaces = code.find_first_not_of(' ') == std::string_view::npos;
    const bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' ||
                                       (!all_spaces && code.front() == ' ' && code.back() == ' '));
    append(fence);
    if (pad) append(" ");
    append(code);
    if (pad) append(" ");
    append(fence);
  }

  void start(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Heading:
        keep_pending_text();
        heading_level_ = event.heading_level;
        break;
      case MarkdownTag::BlockQuote:
        keep_pending_text();
        in_quote_ = true;
        containers_.push_back(Container::Quote);
        break;
      case MarkdownTag::CodeBlock:
        keep_pending_text();
        code_language_.reset();
        if (!event.text.empty()) code_language_ = std::string(event.text);
        break;
      case MarkdownTag::List:
        keep_pending_text();
        list_stack_.push_back(ListFrame{
            event.list_start ? static_cast<std::uint32_t>(*event.list_start) : 1U,
            event.list_start.has_value()});
        break;
      case MarkdownTag::Item:
        keep_pending_text();
        containers_.push_back(Container::Item);
        break;
      case MarkdownTag::Image:
        if (image_depth_++ > 0) break;
        // Within a link the image stays inline, so the link keeps its text; elsewhere it becomes
        // a block of its own and the text before it is kept ahead of that block.
        if (link_starts_.empty()) keep_pending_text();
        image_destination_ = markdown_destination(event.text);
        break;
      case MarkdownTag::Emphasis: append("*"); break;
      case MarkdownTag::Strong: append("**"); break;
      case MarkdownTag::Link:
        if (image_depth_ > 0) break;  // an image's description is dropped, links in it too
        link_starts_.push_back(current_text_.size());
        current_text_ += '[';
        break;
      default: break;  // paragraphs and HTML blocks; tables and strikethrough stay text
    }
  }

  void end(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Paragraph:
        // Within a list the paragraph is part of the item's text, taken at the item's end; a line
        // break keeps it apart from a paragraph after it (the item's end trims a last one).
        if (list_stack_.empty()) {
          add_text_block(take_trimmed());
        } else {
          append("\n");
        }
        break;
      case MarkdownTag::Heading: {
        std::string text = take_trimmed();
        if (!text.empty()) blocks_.add(text_block(heading_block_type(heading_level_), std::move(text)));
        heading_level_ = 0;
        break;
      }
      case MarkdownTag::BlockQuote: {
        std::string text = take_trimmed();
        if (!text.empty()) blocks_.add(text_block(BlockType::Quote, std::move(text)));
        in_quote_ = false;
        containers_.pop_back();
        break;
      }
      case MarkdownTag::CodeBlock: {
        std::string text = std::move(current_text_);
        current_text_.clear();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Block block = text_block(BlockType::Code, std::move(text));
        block.data->language = std::move(code_language_);
        code_language_.reset();
        blocks_.add(std::move(block));
        break;
      }
      case MarkdownTag::List:
        if (!list_stack_.empty()) list_stack_.pop_back();
        break;
      case MarkdownTag::Item:
        end_item();
        containers_.pop_back();
        break;
      case MarkdownTag::Image: end_image(); break;
      case MarkdownTag::Emphasis: append("*"); break;
      case MarkdownTag::Strong: append("**"); break;
      case MarkdownTag::Link:
        if (image_depth_ == 0) end_link(event.text, event.title);
        break;
      default: break;  // HTML blocks; tables and strikethrough stay text
    }
  }

  void end_image() {
    if (--image_depth_ > 0) return;
    if (image_destination_.empty()) return;
    std::string image = "![image](" + image_destination_ + ")";
    image_destination_.clear();
    if (link_starts_.empty()) {
      blocks_.add(text_block(BlockType::Paragraph, std::move(image)));
    } else {
      current_text_ += image;
    }
  }

  // The link's text has been appended behind its "[": close it with the destination and title,
  // or write it back as an autolink when that is what it was.
  void end_link(std::string_view url, std::string_view title) {
    const std::size_t start = link_starts_.back();
    link_starts_.pop_back();
    // Links hold only inline content, so nothing takes the text while one is open.
    const bool autolink = title.empty() && start < current_text_.size() &&
                          std::string_view(current_text_).substr(start + 1) == url && is_autolink_url(url);
    if (autolink) {
      current_text_[start] = '<';
      current_text_ += '>';
      return;
    }
    current_text_ += "](";
    // Without a destination the title would be read as one.
    current_text_ += url.empty() && !title.empty() ? "<>" : markdown_destination(url);
    if (!title.empty()) current_text_ += markdown_title(title);
    current_text_ += ')';
  }

  void end_item() {
    std::string text = take_trimmed();
    if (list_stack_.empty()) {
      add_text_block(std::move(text));
      return;
    }
    ListFrame& frame = list_stack_.back();
    if (frame.item_block_made) {
      add_text_block(std::move(text));
    } else {
      blocks_.add(item_block(frame, std::move(text)));
    }
    if (frame.ordered) ++frame.number;
    frame.task.reset();
    frame.item_block_made = false;
  }

  static Block item_block(const ListFrame& frame, std::string text) {
    if (frame.task) {
      Block block = text_block(BlockType::TodoList, std::move(text));
      block.data->checked = *frame.task;
      return block;
    }
    if (!frame.ordered) return text_block(BlockType::BulletList, std::move(text));
    Block block = text_block(BlockType::OrderedList, std::move(text));
    block.data->order = frame.number;
    return block;
  }

  // A paragraph's text: a quote block inside a block quote, else a paragraph block.
  void add_text_block(std::string text) {
    if (text.empty()) return;
    blocks_.add(text_block(in_quote_ ? BlockType::Quote : BlockType::Paragraph, std::move(text)));
  }

  // Text still pending when a block or an image starts is what the user wrote before it in the
  // innermost heading, list item or quote: it becomes that block now so that nothing is lost.
  void keep_pending_text() {
    std::string text = take_trimmed();
    if (text.empty()) return;
    if (heading_level_ != 0) {
      blocks_.add(text_block(heading_block_type(heading_level_), std::move(text)));
    } else if (!containers_.empty() && containers_.back() == Container::Item && !list_stack_.empty() &&
               !list_stack_.back().item_block_made) {
      blocks_.add(item_block(list_stack_.back(), std::move(text)));
      list_stack_.back().item_block_made = true;
    } else {
      add_text_block(std::move(text));
    }
  }

  void append(std::string_view text) {
    if (image_depth_ == 0) current_text_ += text;
  }

  std::string take_trimmed() {
    std::string text(util::trim_unicode_whitespace(current_text_));
    current_text_.clear();
    return text;
  }

  BlockSink& blocks_;
  std::string current_text_;
  std::vector<ListFrame> list_stack_;
  std::vector<Container> containers_;
  std::optional<std::string> code_language_;
  bool in_quote_ = false;
  int heading_level_ = 0;  // of the heading being read, 0 outside headings
  int image_depth_ = 0;
  std::string image_destination_;  // of the outermost image being read, written for Markdown
  std::vector<std::size_t> link_starts_;  // where the "[" of each open link stands in the text
};

}  // namespace

void markdown_to_blocks(std::string_view markdown, BlockSink& sink) {
  BlockBuilder builder(sink);
  // Task lists alone: tables and strikethrough stay text.
  markdown::read_markdown_events(markdown, {}, builder);
}

DocumentContent markdown_to_document(std::string_view markdown) {
  struct Page final : BlockSink {
    DocumentContent document{"page", {}};
    void add(Block block) override { document.children.push_back(std::move(block)); }
  } page;
  markdown_to_blocks(markdown, page);
  return std::move(page.document);
}

}  // namespace welk_core::prose
