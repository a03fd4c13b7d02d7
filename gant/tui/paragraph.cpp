#include "gant/tui/paragraph.hpp"

#include <string_view>
#include <vector>

#include "gant/tui/graphemes.hpp"

namespace gant::tui {

namespace {

struct Piece {
  std::string_view text;
  int width;
  bool space;
  std::uint32_t span;  // index into the line's span styles
};

// One source line broken into graphemes, with the style of each span.
struct Source {
  std::vector<Piece> pieces = {};
  std::vector<TextStyle> styles = {};
  LineAlignment alignment = LineAlignment::Left;
};

// Pieces [begin, end) of one source line.
struct Row {
  const Source* source;
  std::size_t begin, end;
  int width;
};

Source source_of(const StyledLine& line, const TextStyle& text_style, LineAlignment alignment) {
  Source out{.alignment = alignment};
  const TextStyle line_style = text_style.patch(line.style);
  for (const StyledSpan& span : line.spans) {
    const auto index = static_cast<std::uint32_t>(out.styles.size());
    out.styles.push_back(line_style.patch(span.style));
    Graphemes graphemes(span.content);
    Grapheme g;
    while (graphemes.next(g))
      if (g.width > 0) out.pieces.push_back({g.text, g.width, is_breaking_space(g.first), index});
  }
  return out;
}

// Greedy word wrap of one source line into rows of at most `width` columns.
void wrap_line(const Source& source, int width, bool trim, std::vector<Row>& rows) {
  const std::vector<Piece>& pieces = source.pieces;
  std::size_t i = 0;
  if (trim)
    while (i < pieces.size() && pieces[i].space) ++i;
  Row row{&source, i, i, 0};
  const auto new_row = [&](std::size_t start) {
    rows.push_back(row);
    row = {&source, start, start, 0};
  };
  // Adds pieces [from, to) to the row while they fit; false at the first that does not.
  const auto place = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (row.width + pieces[k].width > width) return false;
      row.width += pieces[k].width;
      row.end = k + 1;
    }
    return true;
  };
  while (i < pieces.size()) {
    const std::size_t space_begin = i;
    int space_width = 0;
    while (i < pieces.size() && pieces[i].space) space_width += pieces[i++].width;
    if (i == pieces.size()) {
      place(space_begin, i);  // trailing white space, as far as it fits
      break;
    }
    const std::size_t word_begin = i;
    int word_width = 0;
    while (i < pieces.size() && !pieces[i].space) word_width += pieces[i++].width;
    if (row.end > row.begin && row.width + space_width + word_width > width &&
        word_width <= width) {
      new_row(word_begin);  // break here: the white space goes
    } else if (!place(space_begin, word_begin)) {
      new_row(word_begin);
    }
    for (std::size_t k = word_begin; k < i; ++k) {
      if (pieces[k].width > width) {  // a wide character in a one-column area: skipped
        if (row.begin == row.end) row.begin = k + 1;  // an empty row starts after it
        row.end = k + 1;  // a full row ends with it; drawing stops there
        continue;
      }
      if (row.width + pieces[k].width > width) new_row(k);
      row.width += pieces[k].width;
      row.end = k + 1;
    }
  }
  rows.push_back(row);
}

}  // namespace

void Paragraph::render(const Rect& target, Buffer& buf) const {
  const Rect area = target.intersection(buf.area());
  buf.set_style(area, style);
  if (area.is_empty()) return;

  std::vector<Source> sources;
  sources.reserve(text.lines.size());  // rows point into it
  std::vector<Row> rows;
  for (const StyledLine& line : text.lines) {
    sources.push_back(
        source_of(line, text.style, line.alignment.value_or(text.alignment.value_or(alignment))));
    const Source& source = sources.back();
    if (wrap) {
      wrap_line(source, area.width, wrap->trim, rows);
    } else {
      int width = 0;
      for (const Piece& p : source.pieces) width += p.width;
      rows.push_back({&source, 0, source.pieces.size(), width});
    }
    if (rows.size() >= std::size_t{scroll} + area.height) break;  // the rest is out of view
  }

  for (std::size_t r = scroll; r < rows.size() && r - scroll < area.height; ++r) {
    const Row& row = rows[r];
    const int free = area.width - row.width;
    int x = area.x;
    if (free > 0 && row.source->alignment == LineAlignment::Center) x += free / 2;
    if (free > 0 && row.source->alignment == LineAlignment::Right) x += free;
    const auto y = static_cast<std::uint16_t>(area.y + (r - scroll));
    const std::vector<Piece>& pieces = row.source->pieces;
    // Runs of pieces that lie side by side in one span go out in one write.
    for (std::size_t k = row.begin; k < row.end && x < area.right();) {
      std::size_t run_end = k + 1;
      std::size_t bytes = pieces[k].text.size();
      int run_width = pieces[k].width;
      while (run_end < row.end && pieces[run_end].span == pieces[k].span &&
             pieces[run_end].text.data() == pieces[k].text.data() + bytes) {
        bytes += pieces[run_end].text.size();
        run_width += pieces[run_end].width;
        ++run_end;
      }
      const std::uint16_t room = static_cast<std::uint16_t>(area.right() - x);
      const std::uint16_t end =
          buf.set_string(static_cast<std::uint16_t>(x), y, {pieces[k].text.data(), bytes},
                         row.source->styles[pieces[k].span], room);
      if (end - x < run_width) break;  // cut at the right edge
      x = end;
      k = run_end;
    }
  }
}

}  // namespace gant::tui
