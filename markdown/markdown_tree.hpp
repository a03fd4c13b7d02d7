#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <cmark-gfm.h>

namespace markdown {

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

struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// The parser's tree of `markdown`, CommonMark with task-list items, each block placed by its
// source lines and byte columns. The text must be as the parser reads it.
std::unique_ptr<cmark_node, NodeFree> parse_tree(std::string_view markdown);

bool is_task_item(cmark_node* node);

// Whether a task item is checked, read from its marker in the source: the library's own answer
// is true whenever "[x]" stands anywhere on the item's first line ("- [ ] use [x] here").
bool task_checked(cmark_node* item, std::string_view source, LineStarts& lines);

}  // namespace markdown
