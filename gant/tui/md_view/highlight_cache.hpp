#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gant/tui/styled_line.hpp"

namespace gant::tui::md_view {

// The code blocks one rendering highlighted, so that rendering the text again after an edit
// highlights only the blocks whose language or text changed. It holds what the last rendering
// used and nothing older.
class HighlightCache {
 public:
  // The lines kept for a block of this language token and text, or null.
  const std::vector<StyledLine>* find(std::string_view token, std::string_view code);
  const std::vector<StyledLine>& keep(std::string_view token, std::string_view code,
                                      std::vector<StyledLine> lines);
  // Drops the blocks the rendering that ends here did not use.
  void end_rendering();

 private:
  using Blocks = std::unordered_map<std::string, std::vector<StyledLine>>;
  Blocks last_;     // the previous rendering's blocks not used yet by this one
  Blocks current_;  // this rendering's blocks
};

}  // namespace gant::tui::md_view
