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
  TextStyle style;
};

using Row = std::vector<const Piece*>;

std::vector<Piece> pieces_of(const StyledLine& line, const TextStyle& text_style) {
  std::vector<Piece> out;
  const TextStyle line_style = text_style.patch(line.style);
  for (const StyledSpan& span : line.spans) {
    const TextStyle style = line_style.patch(span.style);
    Graphemes graphemes(span.content);
    Grapheme g;
    while (graphemes.next(g))
      if (g.width > 0) out.push_back({g.text, g.width, is_breaking_space(g.first), style});
  }
  return out;
}

int width_of(const Row& row) {
  int w = 0;
  for (const Piece* p : row) w += p->width;
  return w;
}

// Greedy word wrap of one source line into rows of at most `width` columns.
void wrap_line(const std::vector<Piece>& pieces, int width, bool trim, std::vector<Row>& rows) {
  Row row;
  int used = 0;
  Row pending;  // white space since the last word
  int pending_width = 0;
  std::size_t i = 0;
  if (trim)
    while (i < pieces.size() && pieces[i].space) ++i;
  const auto new_row = [&] {
    rows.push_back(std::move(row));
    row.clear();
    used = 0;
  };
  while (i < pieces.size()) {
    if (pieces[i].space) {
      pending.push_back(&pieces[i]);
      pending_width += pieces[i].width;
      ++i;
      continue;
    }
    std::size_t end = i;
    int word_width = 0;
    while (end < pieces.size() && !pieces[end].space) word_width += pieces[end++].width;
    if (used + pending_width + word_width > width && !row.empty() && word_width <= width) {
      new_row();  // break here: the white space goes
    } else {
      for (const Piece* p : pending)
        if (used + p->width <= width) {
          row.push_back(p);
          used += p->width;
        }
    }
    pending.clear();
    pending_width = 0;
    for (; i < end; ++i) {
      const Piece& p = pieces[i];
      if (p.width > width) continue;  // can never fit
      if (used + p.width > width) new_row();
      row.push_back(&p);
      used += p.width;
    }
  }
  for (const Piece* p : pending)  // trailing white space, as far as it fits
    if (used + p->width <= width) {
      row.push_back(p);
      used += p->width;
    }
  rows.push_back(std::move(row));
}

}  // namespace

void Paragraph::render(const Rect& target, Buffer& buf) const {
  const Rect area = target.intersection(buf.area());
  buf.set_style(area, style);
  if (area.is_empty()) return;

  std::vector<std::vector<Piece>> sources;
  sources.reserve(text.lines.size());
  std::vector<Row> rows;
  std::vector<LineAlignment> aligns;
  for (const StyledLine& line : text.lines) {
    sources.push_back(pieces_of(line, text.style));
    const std::vector<Piece>& pieces = sources.back();
    if (wrap) {
      wrap_line(pieces, area.width, wrap->trim, rows);
    } else {
      Row row;
      for (const Piece& p : pieces) row.push_back(&p);
      rows.push_back(std::move(row));
    }
    const LineAlignment a = line.alignment.value_or(text.alignment.value_or(alignment));
    aligns.resize(rows.size(), a);
    if (rows.size() >= std::size_t{scroll} + area.height) break;  // the rest is out of view
  }

  for (std::size_t r = scroll; r < rows.size() && r - scroll < area.height; ++r) {
    const Row& row = rows[r];
    const int free = area.width - width_of(row);
    int x = area.x;
    if (free > 0 && aligns[r] == LineAlignment::Center) x += free / 2;
    if (free > 0 && aligns[r] == LineAlignment::Right) x += free;
    const auto y = static_cast<std::uint16_t>(area.y + (r - scroll));
    for (const Piece* p : row) {
      if (x + p->width > area.right()) break;
      buf.set_string(static_cast<std::uint16_t>(x), y, p->text, p->style, static_cast<std::uint16_t>(p->width));
      x += p->width;
    }
  }
}

}  // namespace gant::tui
