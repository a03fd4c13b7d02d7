#include "gant/tui/md_view/syntax_set.hpp"

namespace gant::tui::md_view {

SyntaxSet::SyntaxSet(std::unique_ptr<Grammars> grammars) : grammars_(std::move(grammars)) {}

SyntaxSet::SyntaxSet(const std::filesystem::path& extra_grammars)
    : SyntaxSet(open_grammars(extra_grammars.c_str())) {}

SyntaxSet::~SyntaxSet() = default;

SyntaxSet& SyntaxSet::built_in() {
  // Never destroyed: Qt's own globals may already be gone when static destructors run at exit.
  static SyntaxSet* const set = new SyntaxSet(open_grammars(nullptr));
  return *set;
}

std::unique_ptr<CodeHighlighter> SyntaxSet::highlighter_for(std::string_view token) {
  if (!grammars_) return nullptr;
  std::unique_lock lock(highlighting_);
  std::unique_ptr<LineColorer> colorer = grammars_->colorer_for(token);
  if (!colorer) return nullptr;
  return std::make_unique<CodeHighlighter>(std::move(colorer), std::move(lock));
}

}  // namespace gant::tui::md_view
