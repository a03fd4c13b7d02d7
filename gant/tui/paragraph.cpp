#include "gant/tui/paragraph.hpp"

#include <algorithm>
#include <span>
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

// Fills `out` anew, keeping its storage. With a `limit`, stops at the first white space after
// that many pieces, so that the last word read is whole; true when it stopped there.
bool read_source(const StyledLine& line, const TextStyle& text_style, LineAlignment alignment,
                 Source& out, std::size_t limit = SIZE_MAX) {
  out.pieces.clear();
  out.styles.clear();
  out.alignment = alignment;
  const TextStyle line_style = text_style.patch(line.style);
  for (const StyledSpan& span : line.spans) {
    const auto index = static_cast<std::uint32_t>(out.styles.size());
    out.styles.push_back(line_style.patch(span.style));
    Graphemes graphemes(span.content);
    Grapheme g;
    while (graphemes.next(g)) {
      if (g.width == 0) continue;
      const bool space = is_breaking_space(g.first);
      if (space && out.pieces.size() >= limit) return true;
      out.pieces.push_back({g.text, g.width, space, index});
    }
  }
  return false;
}

Source source_of(const StyledLine& line, const TextStyle& text_style, LineAlignment alignment) {
  Source out;
  read_source(line, text_style, alignment, out);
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

// Rows one line takes when wrapped, laid out in the scratch `source` and `rows`. Its display
// width is at most its bytes, so a line whose bytes fit is one row without being laid out.
std::size_t wrapped_rows(const StyledLine& line, int width, bool trim, Source& source,
                         std::vector<Row>& rows) {
  std::size_t bytes = 0;
  for (const StyledSpan& span : line.spans) bytes += span.content.size();
  if (bytes <= static_cast<std::size_t>(width)) return 1;
  read_source(line, {}, LineAlignment::Left, source);
  rows.clear();
  wrap_line(source, width, trim, rows);
  return rows.size();
}

}  // namespace

WrappedScrollStart wrapped_scroll_start(std::span<const StyledLine> lines, std::uint16_t width,
                                        const Wrap& wrap, std::size_t scroll) {
  WrappedScrollStart start{.rows_above = scroll};
  Source source;
  std::vector<Row> rows;
  // Every line takes a row, so the view starts on the first line left once no rows are.
  for (; start.line < lines.size() && start.rows_above > 0; ++start.line) {
    const std::size_t count = wrapped_rows(lines[start.line], width, wrap.trim, source, rows);
    if (count > start.rows_above) break;
    start.rows_above -= count;
  }
  return start;
}

void Paragraph::render(const Rect& target, Buffer& buf) const {
  const Rect area = target.intersection(buf.area());
  buf.set_style(area, style);
  if (area.is_empty()) return;

  // Lines wholly above the view are only counted.
  std::size_t first = std::min<std::size_t>(scroll, text.lines.size());
  std::size_t skip = scroll - first;
  if (wrap) {
    const WrappedScrollStart start = wrapped_scroll_start(text.lines, area.width, *wrap, scroll);
    first = start.line;
    skip = start.rows_above;
  }
  const std::span<const StyledLine> shown = std::span(text.lines).subspan(first);

  std::vector<Source> sources;
  // Rows point into it; every line takes a row, so no more lines than this are laid out.
  sources.reserve(std::min<std::size_t>(shown.size(), skip + area.height));
  std::vector<Row> rows;
  for (const StyledLine& line : shown) {
    const LineAlignment line_alignment =
        line.alignment.value_or(text.alignment.value_or(alignment));
    if (wrap) {
      // A line far longer than the view is read only as far as the rows left to show reach:
      // wrapping only ever closes rows, so those closed before the last word read are final.
      // Where they fall short (white space the breaks drop), the whole line is read.
      const std::size_t wanted = skip + area.height - rows.size();
      const std::size_t first_row = rows.size();
      Source& source = sources.emplace_back();
      if (read_source(line, text.style, line_alignment, source, (wanted + 1) * area.width)) {
        wrap_line(source, area.width, wrap->trim, rows);
        if (rows.size() - first_row > wanted) break;
        rows.resize(first_row);
        read_source(line, text.style, line_alignment, source);
      }
      wrap_line(source, area.width, wrap->trim, rows);
    } else {
      sources.push_back(source_of(line, text.style, line_alignment));
      const Source& source = sources.back();
      int width = 0;
      for (const Piece& p : source.pieces) width += p.width;
      rows.push_back({&source, 0, source.pieces.size(), width});
    }
    if (rows.size() >= skip + area.height) break;  // the rest is out of view
  }

  for (std::size_t r = skip; r < rows.size() && r - skip < area.height; ++r) {
    const Row& row = rows[r];
    const int free = area.width - row.width;
    int x = area.x;
    if (free > 0 && row.source->alignment == LineAlignment::Center) x += free / 2;
    if (free > 0 && row.source->alignment == LineAlignment::Right) x += free;
    const auto y = static_cast<std::uint16_t>(area.y + (r - skip));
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
