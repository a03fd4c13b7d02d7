#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "gant/tui/md_view/code_highlighter.hpp"

namespace gant::tui::md_view {

// The grammars and the "base16-ocean.dark" colour theme code blocks are highlighted with.
class SyntaxSet {
 public:
  // The process-wide set of built-in grammars, loaded by the first caller.
  static SyntaxSet& built_in();

  // The built-in grammars plus those in `extra_grammars`/syntax (for grammars of tests).
  explicit SyntaxSet(const std::filesystem::path& extra_grammars);
  ~SyntaxSet();
  SyntaxSet(const SyntaxSet&) = delete;
  SyntaxSet& operator=(const SyntaxSet&) = delete;

  // A highlighter for the grammar a code block's language token names, or null when none does.
  // The token is matched ASCII-case-insensitively against file extensions first, then names;
  // among several matches the grammar later in the set wins.
  std::unique_ptr<CodeHighlighter> highlighter_for(std::string_view token);

 private:
  SyntaxSet();

  struct Data;
  std::unique_ptr<Data> data_;
  std::mutex highlighting_;
};

}  // namespace gant::tui::md_view
