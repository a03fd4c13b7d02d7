#pragma once

// The face of the code-highlighting library. The library (the grammar engine and Qt beneath it)
// is a shared object of its own, loaded when the first code block is highlighted, so a program
// that never draws one never maps or starts them. Both sides are built
// together by one compiler, so C++ types cross; only the entry point has C linkage.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace gant::tui::md_view {

// Bytes [begin, end) of a line drawn in one 24-bit colour (0xRRGGBB); never empty.
struct ColoredRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint32_t rgb = 0;
};

// One code block's grammar, carrying its state from line to line.
class LineColorer {
 public:
  virtual ~LineColorer() = default;
  // The ranges covering the line (without its line ending) in order, or false when it cannot
  // be highlighted (it is not UTF-8).
  virtual bool color_line(std::string_view line, std::vector<ColoredRange>& out) = 0;
};

// The grammars and the "base16-ocean.dark" theme.
class Grammars {
 public:
  virtual ~Grammars() = default;
  // The grammar a code block's language token names, or null when none does. The token is
  // matched ASCII-case-insensitively against file extensions first, then names; among several
  // matches the grammar later in the set wins.
  virtual std::unique_ptr<LineColorer> colorer_for(std::string_view token) = 0;
};

// The library's entry point: the built-in grammars plus those in `extra_grammars`/syntax when
// it is not null. The caller owns the result.
extern "C" using OpenGrammars = Grammars * (const char* extra_grammars);
inline constexpr const char* kOpenGrammarsSymbol = "gant_open_grammars";
inline constexpr const char* kHighlightingLibraryName = "libgant_highlighting.so";

// Loads the library on the first call (found through the run path of the program or module)
// and opens its grammars; null, with the reason logged, when it cannot be loaded.
std::unique_ptr<Grammars> open_grammars(const char* extra_grammars);

}  // namespace gant::tui::md_view
