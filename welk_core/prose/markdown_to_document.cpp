#include "welk_core/prose/markdown_to_document.hpp"

#include <optional>
#include <string>
#include <vector>

#include "welk_core/prose/markdown_events.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::prose {

namespace {

struct ListFrame {
  std::uint32_t number = 1;  // of the next item of an ordered list
  bool ordered = false;
  std::optional<bool> task = std::nullopt;  // the current item's marker: checked or not
  bool item_block_made = false;
};

Block text_block(BlockType type, std::string text) {
  BlockData data;
  data.delta = std::vector<DeltaOp>{DeltaOp{std::move(text), std::nullopt}};
  return Block{type, std::move(data)};
}

class BlockBuilder final : public MarkdownEventSink {
 public:
  void on_event(const MarkdownEvent& event) override {
    switch (event.kind) {
      case MarkdownEventKind::Start: start(event); break;
      case MarkdownEventKind::End: end(event); break;
      case MarkdownEventKind::Text: append(event.text); break;
      case MarkdownEventKind::Code:
        append("`");
        append(event.text);
        append("`");
        break;
      case MarkdownEventKind::SoftBreak:
      case MarkdownEventKind::HardBreak: append("\n"); break;
      case MarkdownEventKind::TaskMarker:
        if (!list_stack_.empty()) list_stack_.back().task = event.checked;
        break;
      case MarkdownEventKind::ThematicBreak:
        keep_pending_text();
        blocks_.push_back(Block{BlockType::Divider, std::nullopt});
        break;
      case MarkdownEventKind::Html: break;
    }
  }

  DocumentContent finish() { return DocumentContent{"page", std::move(blocks_)}; }

 private:
  void start(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Heading:
        keep_pending_text();
        heading_level_ = event.heading_level;
        break;
      case MarkdownTag::BlockQuote:
        keep_pending_text();
        in_quote_ = true;
        break;
      case MarkdownTag::CodeBlock:
        keep_pending_text();
        code_language_.reset();
        if (!event.text.empty()) code_language_ = std::string(event.text);
        break;
      case MarkdownTag::List:
        keep_pending_text();
        list_stack_.push_back(ListFrame{event.ordered ? event.list_start : 1U, event.ordered});
        break;
      case MarkdownTag::Item: keep_pending_text(); break;
      case MarkdownTag::Image:
        // The destination replaces the pending text; the description is not kept.
        if (image_depth_ == 0) keep_pending_text();
        current_text_.assign(event.text);
        ++image_depth_;
        break;
      case MarkdownTag::Emphasis: append("*"); break;
      case MarkdownTag::Strong: append("**"); break;
      case MarkdownTag::Link: append("["); break;
      case MarkdownTag::Paragraph: break;
    }
  }

  void end(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Paragraph:
        // Within a list the paragraph is part of the item's text, taken at the item's end.
        if (list_stack_.empty()) add_text_block(take_trimmed());
        break;
      case MarkdownTag::Heading: {
        std::string text = take_trimmed();
        if (!text.empty()) blocks_.push_back(text_block(heading_block_type(heading_level_), std::move(text)));
        heading_level_ = 0;
        break;
      }
      case MarkdownTag::BlockQuote: {
        std::string text = take_trimmed();
        if (!text.empty()) blocks_.push_back(text_block(BlockType::Quote, std::move(text)));
        in_quote_ = false;
        break;
      }
      case MarkdownTag::CodeBlock: {
        std::string text = std::move(current_text_);
        current_text_.clear();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Block block = text_block(BlockType::Code, std::move(text));
        block.data->language = std::move(code_language_);
        code_language_.reset();
        blocks_.push_back(std::move(block));
        break;
      }
      case MarkdownTag::List:
        if (!list_stack_.empty()) list_stack_.pop_back();
        break;
      case MarkdownTag::Item: end_item(); break;
      case MarkdownTag::Image:
        --image_depth_;
        if (!current_text_.empty()) {
          std::string text = "![image](" + current_text_ + ")";
          current_text_.clear();
          blocks_.push_back(text_block(BlockType::Paragraph, std::move(text)));
        }
        break;
      case MarkdownTag::Emphasis: append("*"); break;
      case MarkdownTag::Strong: append("**"); break;
      case MarkdownTag::Link:
        append("](");
        append(event.text);
        append(")");
        break;
    }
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
      blocks_.push_back(item_block(frame, std::move(text)));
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
    blocks_.push_back(text_block(in_quote_ ? BlockType::Quote : BlockType::Paragraph, std::move(text)));
  }

  // Text still pending when a block or an image starts is what the user wrote before it in the
  // same heading, paragraph or list item: it becomes that block now so that nothing is lost.
  void keep_pending_text() {
    std::string text = take_trimmed();
    if (text.empty()) return;
    if (heading_level_ != 0) {
      blocks_.push_back(text_block(heading_block_type(heading_level_), std::move(text)));
    } else if (!list_stack_.empty() && !list_stack_.back().item_block_made) {
      blocks_.push_back(item_block(list_stack_.back(), std::move(text)));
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

  std::vector<Block> blocks_;
  std::string current_text_;
  std::vector<ListFrame> list_stack_;
  std::optional<std::string> code_language_;
  bool in_quote_ = false;
  int heading_level_ = 0;  // of the heading being read, 0 outside headings
  int image_depth_ = 0;
};

}  // namespace

DocumentContent markdown_to_document(std::string_view markdown) {
  BlockBuilder builder;
  read_markdown_events(markdown, builder);
  return builder.finish();
}

}  // namespace welk_core::prose
