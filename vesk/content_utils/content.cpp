#include "vesk/content_utils/content.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {

// The mark some programs write before a text to say it is UTF-8.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Where the JSON of a page stands in stored content: past a byte-order mark, and the white space
// around it.
std::string_view page_json(std::string_view content) {
  if (content.starts_with(byte_order_mark)) content.remove_prefix(byte_order_mark.size());
  return welk_core::util::trim_unicode_whitespace(content);
}

bool reads_as_block_document(std::string_view content) {
  const std::string_view trimmed = page_json(content);
  if (!trimmed.starts_with('{')) return false;
  const auto probe = welk_core::util::parse_json<DocumentMemberProbe>(trimmed);
  return probe && probe->has_document;
}

// The Markdown of a block document, when `content` is one and reads as one. A text that starts
// with "{" and reads as a document, nesting no deeper than the document test allows anywhere, is
// one, which saves reading it twice. Trimmed as is_block_document trims it, so that white space
// JSON does not allow (a no-break space) does not leave a document shown as its JSON.
std::optional<std::string> document_as_markdown(std::string_view content) {
  const std::string_view trimmed = page_json(content);
  if (!trimmed.starts_with('{')) return std::nullopt;
  auto markdown = welk_core::prose::document_json_to_markdown(
      trimmed, welk_core::util::JsonNestingLimit::Everywhere);
  if (!markdown) return std::nullopt;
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

namespace {

// Whether a text that fails to read as JSON still names a member "document": a page written
// with a fault (invalid UTF-8, a broken value, nesting past the reader's limit) is a page yet.
bool names_document_member(std::string_view text) {
  constexpr std::string_view key = "\"document\"";
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const auto after = text.find_first_not_of(" \t\r\n", at + key.size());
    if (after != std::string_view::npos && text[after] == ':') return true;
  }
  return false;
}

}  // namespace

bool is_unreadable_document(std::string_view content) {
  const std::string_view trimmed = page_json(content);
  if (!trimmed.starts_with('{')) return false;
  const auto probe = welk_core::util::parse_json<DocumentMemberProbe>(trimmed);
  if (!probe) return names_document_member(trimmed);
  return probe->has_document && !document_as_markdown(trimmed);
}

namespace {

namespace prose = welk_core::prose;

// The stored document of `content`, when it is one that content_to_markdown shows as Markdown.
// As is_block_document, the text is checked for UTF-8 only when it fails to read.
std::optional<prose::DocumentWrapper> stored_document(std::string_view content) {
  const std::string_view trimmed = page_json(content);
  if (trimmed.starts_with('{')) {
    auto wrapper =
        prose::parse_document_wrapper(trimmed, welk_core::util::JsonNestingLimit::Everywhere);
    if (wrapper) return std::move(*wrapper);
  }
  if (!welk_core::util::is_valid_utf8(content))
    return stored_document(welk_core::util::to_valid_utf8(content));
  return std::nullopt;
}

struct Collect final : prose::BlockSink {
  std::vector<prose::Block> blocks;
  void add(prose::Block block) override { blocks.push_back(std::move(block)); }
};

// The text of a block the reader made, which holds it as one operation; empty for a divider.
std::string_view read_text(const prose::Block& block) {
  if (!block.data || !block.data->delta || block.data->delta->empty()) return {};
  return block.data->delta->front().insert;
}

// Whether code written between fences reads back as it stands: the fence outruns any run of its
// character in the code, and the parser takes the lines between as they are, unless a line ends
// in a CR or a character is NUL or not UTF-8; the language is read as typed but for white space
// around it, so one of visible ASCII only.
bool fenced_as_it_stands(std::string_view code, const std::optional<std::string>& language) {
  if (code.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos ||
      !welk_core::util::is_valid_utf8(code)) {
    return false;
  }
  return !language || (!language->empty() &&
                       std::ranges::all_of(*language, [](char c) { return c > ' ' && c < 0x7F; }));
}

// Whether `block` is surely what its own Markdown reads as: a block of the shape the reader
// makes, whose text reads back as itself.
bool reads_as_itself(const prose::Block& block) {
  using prose::BlockType;
  if (block.stored) return false;
  if (!block.data) return block.type == BlockType::Divider;
  const prose::BlockData& data = *block.data;
  if (!data.delta || data.delta->size() != 1 || data.delta->front().attributes ||
      data.delta->front().insert.empty() || data.url || data.caption || data.icon) {
    return false;
  }
  if (block.type == BlockType::Code)
    return !data.checked && !data.order && fenced_as_it_stands(read_text(block), data.language);
  if (data.language) return false;
  switch (block.type) {
    case BlockType::TodoList:
      if (!data.checked || data.order) return false;
      break;
    case BlockType::OrderedList:
      // A number of ten digits no longer makes a list item.
      if (data.checked || !data.order || *data.order > 999'999'999) return false;
      break;
    case BlockType::Divider:
    case BlockType::Image:
    case BlockType::Callout: return false;
    default:
      if (data.checked || data.order) return false;
      break;
  }
  return prose::written_as_it_stands(block);
}

// The blocks the editor's Markdown of one stored block reads as, alone: what that block comes
// back as when the user leaves it as it is. It is written with a block after it, as the blocks
// of a page mostly are: that changes how a paragraph that would open an HTML block is written.
std::vector<prose::Block> reading_of(const prose::Block& block) {
  std::string markdown;
  prose::BlockMarkdownWriter writer(markdown);
  writer.add(block);
  writer.add(prose::Block{prose::BlockType::Divider, std::nullopt});
  Collect read;
  prose::markdown_to_blocks(markdown, read);
  if (!read.blocks.empty() && read.blocks.back().type == prose::BlockType::Divider)
    read.blocks.pop_back();
  return std::move(read.blocks);
}

// The blocks to store for the edited page, whose blocks are added in order as they are read:
// each run of edited blocks that reads as what a block of `previous` reads as when left alone (a
// block nested in another, several) is that block, in its stored form, the first one not yet
// taken; the others are the edited blocks. Stored blocks whose Markdown reads as nothing (an empty
// paragraph, an embed), which the user cannot see to remove, stay whatever is edited around them:
// after the block before them when it is kept, else before the next block kept, or at the end.
// Of the edited page, only the blocks a stored block's reading may yet take are held, and those
// left as edited.
class KeptBlocks final : public prose::BlockSink {
 public:
  explicit KeptBlocks(const std::vector<prose::Block>& previous)
      : previous_(previous),
        own_reading_(previous.size()),
        reading_(previous.size()),
        taken_(previous.size(), false) {
    for (std::size_t i = 0; i < previous.size(); ++i) {
      if (reads_as_itself(previous[i])) {
        reading_[i] = std::span(&previous[i], 1);
      } else {
        own_reading_[i] = reading_of(previous[i]);
        reading_[i] = own_reading_[i];
      }
      longest_reading_ = std::max(longest_reading_, reading_[i].size());
      if (!reading_[i].empty()) by_text_[read_text(reading_[i].front())].blocks.push_back(i);
    }
  }

  void add(prose::Block block) override {
    ahead_.push_back(std::move(block));
    if (ahead_.size() >= longest_reading_) take_first();
  }

  // The blocks to store, in order; they point into `previous` and into this.
  std::vector<const prose::Block*> finish() {
    while (!ahead_.empty()) take_first();
    // Where the blocks that read as nothing go: those opening the page first, the others after
    // the block before them, or before the next block kept, or at the end.
    std::vector<std::size_t> first;
    std::vector<std::vector<std::size_t>> before(previous_.size());
    std::vector<std::vector<std::size_t>> after(previous_.size());
    std::vector<std::size_t> waiting;
    std::size_t block_before = none;
    for (std::size_t k = 0; k < previous_.size(); ++k) {
      if (!reading_[k].empty()) {
        block_before = k;
        if (taken_[k]) before[k] = std::exchange(waiting, {});
      } else if (block_before == none) {
        first.push_back(k);
      } else if (taken_[block_before]) {
        after[block_before].push_back(k);
      } else {
        waiting.push_back(k);
      }
    }
    std::vector<const prose::Block*> out;
    out.reserve(parts_.size());
    const auto keep = [&](const std::vector<std::size_t>& blocks) {
      for (const std::size_t k : blocks) out.push_back(&previous_[k]);
    };
    keep(first);
    for (const Part& part : parts_) {
      if (part.left != nullptr) {
        out.push_back(part.left);
        continue;
      }
      keep(before[part.stored]);
      out.push_back(&previous_[part.stored]);
      keep(after[part.stored]);
    }
    keep(waiting);
    return out;
  }

 private:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

  // The stored blocks by the text of their reading's first block, in page order; `first_free`
  // skips those taken.
  struct Candidates {
    std::vector<std::size_t> blocks;
    std::size_t first_free = 0;
  };
  // What the edited page is made of, in order: a stored block by its index, or an edited block
  // left as it is.
  struct Part {
    std::size_t stored = none;
    const prose::Block* left = nullptr;
  };

  // Whether the blocks ahead begin with the reading of stored block `i`. The blocks that a reading
  // may take are all ahead, or the page has no more.
  bool reads_ahead(std::size_t i) const {
    return reading_[i].size() <= ahead_.size() &&
           std::equal(reading_[i].begin(), reading_[i].end(), ahead_.begin());
  }

  // Settles the first block ahead: it begins the reading of the first stored block free to take
  // that reads so, or it is left as edited.
  void take_first() {
    std::size_t match = none;
    if (const auto found = by_text_.find(read_text(ahead_.front())); found != by_text_.end()) {
      Candidates& candidates = found->second;
      while (candidates.first_free < candidates.blocks.size() &&
             taken_[candidates.blocks[candidates.first_free]])
        ++candidates.first_free;
      for (std::size_t k = candidates.first_free; k < candidates.blocks.size(); ++k) {
        const std::size_t i = candidates.blocks[k];
        if (!taken_[i] && reads_ahead(i)) {
          match = i;
          break;
        }
      }
    }
    if (match == none) {
      left_.push_back(std::move(ahead_.front()));
      ahead_.pop_front();
      parts_.push_back({.left = &left_.back()});
      return;
    }
    taken_[match] = true;
    parts_.push_back({.stored = match});
    ahead_.erase(ahead_.begin(),
                 ahead_.begin() + static_cast<std::ptrdiff_t>(reading_[match].size()));
  }

  const std::vector<prose::Block>& previous_;
  // Each stored block's reading: the block itself, or the blocks of its Markdown.
  std::vector<std::vector<prose::Block>> own_reading_;
  std::vector<std::span<const prose::Block>> reading_;
  std::unordered_map<std::string_view, Candidates> by_text_;
  std::size_t longest_reading_ = 1;
  std::deque<prose::Block> ahead_;
  std::vector<bool> taken_;
  std::vector<Part> parts_;
  std::deque<prose::Block> left_;  // the edited blocks left as they are
};

// A page of blocks as stored JSON. Room for three times the text is set aside at once, as much as
// the layout of a page of short blocks (a changelog's items) takes: grown step by step, a long
// page would be copied and its memory taken twice over. Room a page leaves is given back.
struct JsonPage final : prose::BlockSink {
  static std::size_t room(std::size_t text_size) { return 3 * text_size + 4096; }
  explicit JsonPage(std::size_t text_size) : json("page", room(text_size)) {}
  // The page of `previous`, its type and what other programs gave it kept.
  JsonPage(std::size_t text_size, const prose::DocumentWrapper& previous)
      : json(previous.document, previous.beyond, room(text_size)) {}
  prose::DocumentJsonWriter json;
  void add(prose::Block block) override { json.add(block); }
  std::string finish() && {
    std::string out = std::move(json).finish();
    if (out.capacity() > 2 * out.size() + 4096) out.shrink_to_fit();
    return out;
  }
};

// Whether `markdown` is the Markdown of the stored page, written block by block: the writer only
// appends, so the first block whose text `markdown` does not go on with settles it.
bool is_markdown_of(const prose::DocumentWrapper& previous, std::string_view markdown) {
  std::string written;
  prose::BlockMarkdownWriter writer(written);
  const auto goes_on = [&](std::size_t checked) {
    return markdown.substr(checked).starts_with(std::string_view(written).substr(checked));
  };
  for (const prose::Block& block : previous.document.children) {
    const std::size_t checked = written.size();
    writer.add(block);
    if (!goes_on(checked)) return false;
  }
  const std::size_t checked = written.size();
  writer.finish();
  return goes_on(checked) && written.size() == markdown.size();
}

// Without a stored document to keep blocks from, written block by block as the blocks are made,
// the same text as serialize_document of markdown_to_document, without holding the page.
std::string document_json(const std::optional<prose::DocumentWrapper>& previous,
                          std::string_view markdown) {
  JsonPage page = previous ? JsonPage(markdown.size(), *previous) : JsonPage(markdown.size());
  if (!previous || previous->document.children.empty()) {
    prose::markdown_to_blocks(markdown, page);
    return std::move(page).finish();
  }
  const std::vector<prose::Block>& stored = previous->document.children;
  if (is_markdown_of(*previous, markdown)) {
    for (const prose::Block& block : stored) page.json.add(block);
    return std::move(page).finish();
  }
  KeptBlocks kept(stored);
  prose::markdown_to_blocks(markdown, kept);
  for (const prose::Block* block : kept.finish()) page.json.add(*block);
  return std::move(page).finish();
}

}  // namespace

std::string markdown_to_document_json(std::optional<std::string_view> previous_content,
                                      std::string_view markdown) {
  std::optional<prose::DocumentWrapper> previous;
  if (previous_content) previous = stored_document(*previous_content);
  std::string json = document_json(previous, markdown);
  // A page that came with a byte-order mark goes back with it.
  if (previous && previous_content->starts_with(byte_order_mark)) json.insert(0, byte_order_mark);
  return json;
}

}  // namespace vesk::content_utils
