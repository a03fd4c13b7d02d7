#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <cmark-gfm.h>

namespace markdown {

// The length of the line end at `at` in `text`: 2 for CR LF, 1 for LF or a CR alone, 0 where no
// line ends. The one rule for line ends, as the parser reads them.
inline std::size_t line_end_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// `text` as the parser reads it, a NUL and each sequence of bytes that is no UTF-8 as U+FFFD, a
// carriage return that ends a line alone as a line feed (the lines it gives are the same, and
// their places are then counted by line feeds); none where it reads every byte as it stands.
std::optional<std::string> as_the_parser_reads(std::string_view text);

// Finds where lines of a text start, walking forward from the last line asked for: nodes come in
// document order, so a whole document is walked once, and nothing is kept per line.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {}

  // The byte offset of line `line` (from 1, split as the parser splits: LF, CR LF or CR), or
  // none past the end.
  std::optional<std::size_t> of(std::size_t line);

 private:
  std::string_view text_;
  std::size_t line_ = 1;
  std::size_t offset_ = 0;
};

// The parser's memory for one read: handed out in turn from large blocks and given back whole
// when the read ends, parser and tree with it, instead of a call to the system allocator for each
// of the tree's many small pieces and again to free each. Small pieces the parser frees while it
// reads (a table's cells, text it merges) are handed out again. What a memory budget counts is
// the blocks' bytes. The library's allocator carries no context: it finds the arena of the read
// on its thread through `current_`, and a read inside another's callback puts the outer one back.
class Arena {
 public:
  Arena() : outer_(std::exchange(current_, this)) {}
  ~Arena() {
    current_ = outer_;
    while (last_block_ != nullptr) std::free(std::exchange(last_block_, last_block_->previous));
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  std::size_t bytes() const { return bytes_; }

  static cmark_mem memory;

 private:
  // A block starts with the block before it; each piece in it with its size, which a
  // reallocation copies. Pieces are aligned to a word, as the library's own arena aligns them:
  // its records hold nothing wider, and a smaller node keeps more of the tree in the cache.
  struct Block {
    Block* previous;
  };
  struct Piece {
    std::size_t size;
  };
  static constexpr std::size_t word = alignof(std::size_t);
  static constexpr std::size_t block_size = std::size_t{64} << 10;
  // The library's records are smaller; a larger piece is a buffer, which grows rather than goes.
  static constexpr std::size_t reused_words = 64;

  // The words a piece of `size` bytes takes; at least one, to link it when it is freed.
  static std::size_t words_of(std::size_t size) {
    return std::max<std::size_t>(1, (size + word - 1) / word);
  }

  void* take(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() / 2) std::abort();
    const std::size_t words = words_of(size);
    if (words <= reused_words && freed_[words] != nullptr) {
      void* reused = std::exchange(freed_[words], *static_cast<void**>(freed_[words]));
      (static_cast<Piece*>(reused) - 1)->size = size;
      return reused;
    }
    const std::size_t need = sizeof(Piece) + words * word;
    if (static_cast<std::size_t>(end_ - next_) < need) {
      const std::size_t length = std::max(block_size, sizeof(Block) + need);
      void* start = std::malloc(length);
      if (start == nullptr) std::abort();  // as the library's own allocator does
      last_block_ = new (start) Block{last_block_};
      bytes_ += length;
      next_ = static_cast<char*>(start) + sizeof(Block);
      end_ = static_cast<char*>(start) + length;
    }
    Piece* piece = new (next_) Piece{size};
    next_ += need;
    return piece + 1;
  }

  void give_back(void* p) {
    const std::size_t words = words_of((static_cast<Piece*>(p) - 1)->size);
    if (words > reused_words) return;
    *static_cast<void**>(p) = std::exchange(freed_[words], p);
  }

  static void* calloc(std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) std::abort();
    return std::memset(current_->take(bytes), 0, bytes);
  }
  static void* realloc(void* old, std::size_t size) {
    if (old == nullptr) return current_->take(size);
    Piece* piece = static_cast<Piece*>(old) - 1;
    if (words_of(size) <= words_of(piece->size)) {
      piece->size = size;
      return old;
    }
    void* fresh = current_->take(size);
    std::memcpy(fresh, old, piece->size);
    current_->give_back(old);
    return fresh;
  }
  static void free(void* p) {
    if (p != nullptr) current_->give_back(p);
  }

  static thread_local Arena* current_;
  Arena* outer_;
  Block* last_block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t bytes_ = 0;
  std::array<void*, reused_words + 1> freed_{};  // by size in words, each linking the next
};

// The parser's tree of `markdown`, CommonMark with task-list items, each block placed by its
// source lines and byte columns, held in an arena of its own. Blocks only: the text of paragraphs
// and headings is left unparsed, as their places are what is read of them. The text must be as the
// parser reads it. Trees made while one is alive go before it.
class MarkdownTree {
 public:
  explicit MarkdownTree(std::string_view markdown);
  MarkdownTree(const MarkdownTree&) = delete;
  MarkdownTree& operator=(const MarkdownTree&) = delete;
  cmark_node* root() const { return root_; }

 private:
  Arena arena_;
  cmark_node* root_;
};

// The blocks of the tree of `markdown`, as MarkdownTree reads it, each block of the document handed
// to `take` once the parser has closed it, in order, and freed after: the tree of a long text is
// never held whole, and the memory of the blocks read serves the next ones.
void read_blocks(std::string_view markdown, const std::function<void(cmark_node*)>& take);

bool is_task_item(cmark_node* node);

// Where the check box of a task item stands in `start_line`, the text from the start of the
// item's first line on: right after its marker and the spaces or tabs after it, with white space
// after the box, the marker opening the line. None where the box is not there: the library also
// takes a box after a form feed or vertical tab, or on a later line of the item, and then cuts
// the three bytes it gives the box from elsewhere.
std::optional<std::size_t> check_box_at(cmark_node* item, std::string_view start_line);

// Whether a task item is checked, read from its marker in the source, from `start_line` as for
// check_box_at (empty where it is not known): the library's own answer is true whenever "[x]"
// stands anywhere on that line ("- [ ] use [x] here").
bool task_checked(cmark_node* item, std::string_view start_line);

}  // namespace markdown
