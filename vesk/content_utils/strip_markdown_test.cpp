#include "vesk/content_utils/strip_markdown.hpp"

#include <gtest/gtest.h>

namespace vesk::content_utils {
namespace {

TEST(StripMarkdown, LeavesOneLineOfPlainText) {
  const struct {
    std::string_view content;
    std::string_view plain;
  } cases[] = {
      {"# Title\n\nSome **bold** and `code`.", "Title Some bold and code."},
      {"- [ ] task\n- [x] done", "task done"},
      {"1. one\n2. two", "one two"},
      {"> quote", "quote"},
      {"---", ""},
      {"", ""},
      {"![logo](a.png) see [site](u)", "logo see site"},
      {"```\ncode\n```\nafter", "after"},
      {"```rust\nfn x() {}\n```\n\nafter", "after"},
      {"```\none\n```\nbetween\n```py\ntwo\n```", "between"},  // each block ends at its own fence
      {"snake_case_name", "snakecasename"},
      {"__strong__ *em* _em_ ~~gone~~", "strong em em gone"},
      {"* star\n+ plus\n   - indented", "star plus indented"},
      {"#NoSpace\n>>> deep", "NoSpace >> deep"},
      {"  padded  \n\n\n  lines  ", "padded lines"},
      {"**across\nlines**", "across lines"},
      {"中文 **粗体** 和 `代码`", "中文 粗体 和 代码"},
      {"a\xff", "a\xEF\xBF\xBD"},
      {R"({"document":{"type":"page","children":[{"type":"heading1","data":{"delta":[{"insert":"T"}]}},{"type":"bullet_list","data":{"delta":[{"insert":"x"}]}}]}})",
       "T x"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_markdown(c.content), c.plain) << c.content;
}

// Past about 10 MB of code the regular-expression engine's default step limit would end the
// search for the closing fence, and the code would end up in the summary.
TEST(StripMarkdown, SummaryDoesNotDependOnTheSizeOfCode) {
  for (const std::size_t size : {1U << 10, 12U << 20}) {
    std::string content = "before\n```\n";
    while (content.size() < size) content += "let code = line;\n";
    content += "```\nafter *em*";
    EXPECT_EQ(strip_markdown(content), "before after em") << size;
  }
}

}  // namespace
}  // namespace vesk::content_utils
