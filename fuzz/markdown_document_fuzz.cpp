// Markdown to the block document and back: the save and load cycle of the content editor.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "markdown/markdown_events.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_to_document.hpp"
#include "welk_core/util/utf8.hpp"

using namespace welk_core::prose;

namespace {

struct CollectedBlocks : BlockSink {
  std::vector<Block> blocks;
  void add(Block block) override { blocks.push_back(std::move(block)); }
};

// What a reader resolves from Markdown, as the flat page keeps it: the text of the blocks in
// order (escapes and entities resolved, raw HTML as the text it is), their emphasis, code spans,
// links and images by destination, headings by level, code blocks with their info string, task
// marks and thematic breaks. Nesting is flattened: a block boundary and a line break are the same
// separator, and white space at either side of one is dropped, as the reader trims each block.
// Emphasis inside emphasis of its kind shows as that one. Where a flat text cannot hold the
// emphasis as it was read (two markers in a row, emphasis around an image, which becomes a
// block of its own, or markers next to a line break, a "*" or "_" of the text, a control
// character or one other than ASCII), only the words are compared: emphasis is left out, with the
// characters "*",
// "_" and "\\", which may then stand for markers, themselves or their escapes.
class Meaning final : public markdown::MarkdownEventSink {
 public:
  struct Read {
    std::string held;  // with emphasis
    std::string flat;  // without emphasis, "*" and "_"
    bool emphasis_held = true;
  };
  static Read of(std::string_view markdown) {
    Meaning meaning;
    markdown::read_markdown_events(markdown, {}, meaning);
    return {finish(meaning.held_.text), finish(meaning.flat_.text), meaning.emphasis_held_};
  }

  // Whether the first save of `typed` that reads as `saved` kept its meaning.
  static bool kept(const Read& typed, const Read& saved) {
    return typed.emphasis_held ? typed.held == saved.held : typed.flat == saved.flat;
  }

  void on_event(const markdown::MarkdownEvent& e) override {
    using markdown::MarkdownEventKind;
    using markdown::MarkdownTag;
    if (e.kind == MarkdownEventKind::LinkDefinitions) return;  // they hold no text of the page
    // White space before an item's first content is trimmed with the item's text: the check box
    // goes where that content does, after an image when nothing else comes before it.
    if (e.kind == MarkdownEventKind::Text && !items_.empty() && !items_.back().check_box.empty() &&
        items_.back().nested == 0 && welk_core::util::trim_unicode_whitespace(e.text).empty())
      return;
    const bool line_break = e.kind == markdown::MarkdownEventKind::SoftBreak ||
                            e.kind == markdown::MarkdownEventKind::HardBreak;
    check_box_before(e);
    // An HTML block's first line, as text is, is trimmed with the item's text.
    if (e.kind != markdown::MarkdownEventKind::Text &&
        e.kind != markdown::MarkdownEventKind::Html && !line_break)
      after_task_marker_ = false;
    if (image_depth_ > 0) {  // an image's description is not kept
      if (e.tag == MarkdownTag::Image && e.kind == MarkdownEventKind::Start) ++image_depth_;
      if (e.tag == MarkdownTag::Image && e.kind == MarkdownEventKind::End) --image_depth_;
      return;
    }
    switch (e.kind) {
      case MarkdownEventKind::Text:
        if (in_code_block_) {
          code_ += e.text;
        } else {
          text(e.text);
        }
        return;
      case MarkdownEventKind::Html:
      case MarkdownEventKind::InlineHtml: text(e.text); return;
      case MarkdownEventKind::Code: mark("`" + std::string(e.text) + "`"); return;
      case MarkdownEventKind::SoftBreak:
      case MarkdownEventKind::HardBreak:
        if (after_task_marker_) return;  // trimmed with the item's text, as white space is
        if (std::exchange(marker_before_text_, false)) emphasis_held_ = false;
        last_text_char_ = '\n';
        put(separator);
        return;
      case MarkdownEventKind::TaskMarker:
        if (!items_.empty()) items_.back().check_box = e.checked ? "[x]" : "[ ]";
        return;
      case MarkdownEventKind::ThematicBreak:
        put(separator);
        mark("---");
        put(separator);
        return;
      case MarkdownEventKind::Start:
      case MarkdownEventKind::End:
      case MarkdownEventKind::LinkDefinitions: break;
    }
    const bool start = e.kind == MarkdownEventKind::Start;
    switch (e.tag) {
      case MarkdownTag::Heading:
        if (start) {
          heading_level_ = e.heading_level;
          put(separator);
          begin_heading_part();
        } else {
          end_heading_part();
          heading_level_ = 0;
          put(separator);
        }
        return;
      case MarkdownTag::CodeBlock:
        put(separator);
        if (start) {
          in_code_block_ = true;
          code_ = e.text;
          code_ += '\x1d';
        } else {
          in_code_block_ = false;
          if (code_.ends_with('\n')) code_.pop_back();
          for (char& c : code_) c = c == '\n' ? '\x1d' : c;
          mark("code:" + code_);
          put(separator);
        }
        return;
      case MarkdownTag::Emphasis:
      case MarkdownTag::Strong: {
        // Emphasis inside emphasis of its kind shows as that one.
        int& depth = e.tag == MarkdownTag::Strong ? strong_depth_ : emphasis_depth_;
        depth += start ? 1 : -1;
        if (++markers_in_a_row_ >= 2 || tangles(last_text_char_)) emphasis_held_ = false;
        marker_before_text_ = true;
        if (depth != (start ? 1 : 0)) return;
        held_.text += start ? "\x1c*" : "\x1c/*";
        if (e.tag == MarkdownTag::Strong) held_.text += '*';
        held_.text += '\x1c';
        return;
      }
      case MarkdownTag::Link:
        if (start) {
          ++link_depth_;
          mark("[");
        } else {
          --link_depth_;
          mark("](" + std::string(e.text) + " " + std::string(e.title) + ")");
        }
        return;
      case MarkdownTag::Image:
        ++image_depth_;
        // One without a destination is left out, and the markers beside it meet what follows.
        if (e.text.empty() && (marker_before_text_ || emphasis_depth_ + strong_depth_ > 0))
          emphasis_held_ = false;
        // Outside a link an image is a block of its own, none without a destination.
        if (link_depth_ == 0) {
          if (emphasis_depth_ + strong_depth_ > 0) emphasis_held_ = false;
          end_heading_part();  // the text after it is a heading of its own
          put(separator);
        }
        if (!e.text.empty()) mark("image:" + std::string(e.text));
        if (link_depth_ == 0) {
          put(separator);
          begin_heading_part();
        }
        return;
      default: put(separator); return;
    }
  }

 private:
  static constexpr char separator = '\x1e';
  struct Shown {
    std::string text;
    std::size_t heading_at = 0;  // where the heading's text since its start or last image begins
  };

  // An item's check box goes with the item's own text: a heading, quote, code block or list
  // that opens the item, or an image, is a block of its own ahead of the item. It shows before
  // the item's first text, or at its end.
  void check_box_before(const markdown::MarkdownEvent& e) {
    using markdown::MarkdownEventKind;
    using markdown::MarkdownTag;
    const bool start = e.kind == MarkdownEventKind::Start;
    const bool end = e.kind == MarkdownEventKind::End;
    if (start && e.tag == MarkdownTag::Item) {
      items_.push_back({});
      return;
    }
    if (items_.empty()) return;
    Item& item = items_.back();
    switch (e.tag) {
      case MarkdownTag::Heading:
      case MarkdownTag::BlockQuote:
      case MarkdownTag::CodeBlock:
      case MarkdownTag::List:
        if (start || end) {
          item.nested += start ? 1 : -1;
          return;
        }
        break;
      case MarkdownTag::Item:
        if (end) {
          if (!item.check_box.empty()) mark(item.check_box);
          items_.pop_back();
          return;
        }
        break;
      case MarkdownTag::Paragraph:
      case MarkdownTag::HtmlBlock:
      case MarkdownTag::Image:
        if (start || end) return;
        break;
      default: break;
    }
    if (item.nested > 0 || item.check_box.empty() || image_depth_ > 0 ||
        e.kind == MarkdownEventKind::TaskMarker)
      return;
    mark(std::exchange(item.check_box, ""));
    after_task_marker_ = true;
  }

  void text(std::string_view t) {
    if (std::exchange(after_task_marker_, false)) {
      // The reader trims an item's text after its check box, white space the parser leaves in
      // it (a vertical tab) included.
      const std::string_view kept = welk_core::util::trim_unicode_whitespace(t);
      after_task_marker_ = kept.empty();
      if (kept.empty()) return;
      t.remove_prefix(static_cast<std::size_t>(kept.data() - t.data()));
    }
    if (t.empty()) return;
    if (std::exchange(marker_before_text_, false) && tangles(t.front())) emphasis_held_ = false;
    markers_in_a_row_ = 0;
    last_text_char_ = t.back();
    for (const char c : t) put(c == '\n' ? separator : own(c));
  }
  // A byte of the text that would read as a separator or a marker of emphasis here.
  static char own(char c) { return c == separator || c == '\x1c' ? '\x1a' : c; }
  // A marker next to a "*" or "_" of the text, or to a control character or one other than
  // ASCII, which the writer's flanking takes as both sides, may pair otherwise once written; one
  // next to a line break, written as a line feed, no longer opens or closes.
  static bool tangles(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '*' || c == '_' || byte < 0x20 || byte >= 0x7f;
  }
  // Text shown in both forms; the flat one leaves out "*", "_" and "\\".
  void put(char c) {
    held_.text += c;
    if (c != '*' && c != '_' && c != '\\') flat_.text += c;
  }
  void begin_heading_part() {
    held_.heading_at = held_.text.size();
    flat_.heading_at = flat_.text.size();
  }
  // A heading's text since its start or an image in it is marked with its level at its end,
  // unless it is empty: a heading without text is no block. In the flat form a part of only
  // stars and underscores is empty too, as the reader may keep them as text or leave them out.
  void end_heading_part() {
    if (heading_level_ == 0) return;
    const std::string level = "\x1fh" + std::to_string(heading_level_) + "\x1f";
    if (!end_heading_part(held_, level)) return;
    end_heading_part(flat_, level);
    markers_in_a_row_ = 0;
    marker_before_text_ = false;
    last_text_char_ = '\0';
  }
  static bool end_heading_part(Shown& shown, std::string_view level) {
    // The reader trims the heading's text, line breaks included.
    std::string_view part = std::string_view(shown.text).substr(shown.heading_at);
    for (;;) {
      const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(part);
      const std::size_t last = trimmed.find_last_not_of(separator);
      if (last == std::string_view::npos) return false;
      const std::string_view kept = trimmed.substr(0, last + 1);
      if (kept.size() == part.size()) break;
      part = kept;
    }
    shown.text.resize(static_cast<std::size_t>(part.data() + part.size() - shown.text.data()));
    shown.text += level;
    return true;
  }
  void mark(std::string_view m) {
    markers_in_a_row_ = 0;
    marker_before_text_ = false;
    last_text_char_ = '\0';
    put('\x1f');
    for (const char c : m) put(own(c));
    put('\x1f');
  }

  static std::string finish(std::string_view out) {
    std::string result;
    std::size_t start = 0;
    while (start <= out.size()) {
      const std::size_t end = std::min(out.find(separator, start), out.size());
      const std::string_view piece =
          welk_core::util::trim_unicode_whitespace(out.substr(start, end - start));
      if (!piece.empty()) {
        if (!result.empty()) result += separator;
        result += piece;
      }
      start = end + 1;
    }
    return result;
  }

  Shown held_;  // with emphasis
  Shown flat_;  // without
  std::string code_;
  bool in_code_block_ = false;
  int heading_level_ = 0;  // of the heading being read
  int image_depth_ = 0;
  int link_depth_ = 0;
  int emphasis_depth_ = 0;
  int strong_depth_ = 0;
  int markers_in_a_row_ = 0;
  char last_text_char_ = '\0';       // right before the markers in a row, if text
  bool marker_before_text_ = false;  // the next text follows a marker
  bool emphasis_held_ = true;
  bool after_task_marker_ = false;  // no text since an item's check box
  struct Item {
    std::string check_box;  // not shown yet
    int nested = 0;         // blocks open inside it
  };
  std::vector<Item> items_;  // the open list items, innermost last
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
  // The first save keeps what the user typed.
  FUZZ_CHECK(Meaning::kept(Meaning::of(markdown), Meaning::of(saved)));

  // The first save reaches the fixed point: loading what was saved and saving again gives the
  // same page, and that page loads as the same Markdown.
  const DocumentContent second = markdown_to_document(saved);
  FUZZ_CHECK(second == first);
  FUZZ_CHECK(document_to_markdown(DocumentWrapper{second}) == saved);
  return 0;
}
