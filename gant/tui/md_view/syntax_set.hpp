#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "gant/tui/md_view/code_highlighter.hpp"
#include "gant/tui/md_view/highlighting_library.hpp"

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

  // A highlighter for the grammar a code block's language token names, or null when none does
  // (see Grammars::colorer_for) or the highlighting library cannot be loaded.
  std::unique_ptr<CodeHighlighter> highlighter_for(std::string_view token);

 private:
  explicit SyntaxSet(std::unique_ptr<Grammars> grammars);

  std::unique_ptr<Grammars> grammars_;  // null when the library cannot be loaded
  std::mutex highlighting_;
};

}  // namespace gant::tui::md_view
