/*
 * Wraps one line in two passes. fragments_of splits the line into fragments, each a word with the
 * white space after it; it cuts words wider than the width and also ends fragments where a break
 * is allowed after a hyphen or between wide characters. wrap_optimal_fit then uses dynamic
 * programming to find the cheapest grouping of fragments into rows, and rebuilds the rows by
 * following the recorded row starts back from the end. wrapped_position maps a cursor column onto
 * rows already wrapped.
 */
#include "gant/tui/optimal_wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <utf8proc.h>

#include "gant/tui/graphemes.hpp"

namespace gant::tui {

namespace {

constexpr std::int64_t kLinePenalty = 1000;
// Charged per column over the width, which only a lone fragment wider than the width can reach.
constexpr std::int64_t kOverflowPenalty = 2500;
constexpr std::int64_t kShortLastLineFraction = 4;
constexpr std::int64_t kShortLastLinePenalty = 25;
constexpr std::int64_t kHyphenPenalty = 25;

// A word with the white space after it; rows break only between fragments.
struct Fragment {
  std::size_t begin = 0, word_end = 0, end = 0;  // bytes of the line
  std::int64_t word_width = 0, space_width = 0;
  bool hyphen = false;  // ends in a break after a hyphen
};

utf8proc_category_t category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

bool is_letter_or_digit(char32_t c) {
  const auto k = category(c);
  return (k >= UTF8PROC_CATEGORY_LU && k <= UTF8PROC_CATEGORY_LO) ||
         (k >= UTF8PROC_CATEGORY_ND && k <= UTF8PROC_CATEGORY_NO);
}

bool is_punctuation(char32_t c) {
  const auto k = category(c);
  return k >= UTF8PROC_CATEGORY_PC && k <= UTF8PROC_CATEGORY_PO;
}

bool is_opening(char32_t c) {
  const auto k = category(c);
  return k == UTF8PROC_CATEGORY_PS || k == UTF8PROC_CATEGORY_PI;
}

struct Piece {
  std::size_t begin, end;
  std::int64_t width;
  char32_t first;
  bool space;
};

std::vector<Fragment> fragments_of(std::string_view line, std::int64_t width) {
  std::vector<Piece> pieces;
  Graphemes graphemes(line);
  Grapheme g;
  std::size_t pos = 0;
  while (graphemes.next(g)) {
    // An invalid byte reads as U+FFFD but stays one byte of the line.
    const std::size_t length =
        g.text.data() >= line.data() && g.text.data() < line.data() + line.size() ? g.text.size()
                                                                                  : 1;
    pieces.push_back({pos, pos + length, g.width, g.first, is_breaking_space(g.first)});
    pos += length;
  }

  std::vector<Fragment> out;
  Fragment current{.begin = 0};
  bool in_space = false;
  const auto close = [&](std::size_t at) {
    if (!in_space) current.word_end = at;
    current.end = at;
    out.push_back(current);
    current = Fragment{.begin = at};
    in_space = false;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    // A run of white space ends the word at its first space and adds its width to the fragment;
    // the next non-space grapheme closes the fragment there.
    if (p.space) {
      if (!in_space) current.word_end = p.begin;
      in_space = true;
      current.space_width += p.width;
      continue;
    }
    if (in_space) close(p.begin);
    // Cut a word that has grown to the width.
    if (current.word_width > 0 && current.word_width + p.width > width) close(p.begin);
    current.word_width += p.width;
    const Piece* next = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
    // Breaks inside a run of text are looked for only between two non-space graphemes.
    if (next == nullptr || next->space) continue;
    // In well-known the break falls after the hyphen, while a hyphen after a space, as in a - b,
    // stays in its word.
    const bool after_hyphen = (p.first == U'-' || p.first == U'\u2010') && i > 0 &&
                              !pieces[i - 1].space && is_letter_or_digit(pieces[i - 1].first) &&
                              is_letter_or_digit(next->first);
    // A wide character followed by wide punctuation, or wide opening punctuation followed by a
    // wide character, stays together.
    const bool between_wide =
        p.width == 2 && next->width == 2 && !is_punctuation(next->first) && !is_opening(p.first);
    if (after_hyphen || between_wide) {
      current.hyphen = after_hyphen;
      close(next->begin);
    }
  }
  // Trailing white space ends the last word early, so the last row drops it. An empty line still
  // gives one empty fragment, and so one empty row.
  if (!in_space) current.word_end = line.size();
  current.end = line.size();
  out.push_back(current);
  return out;
}

}  // namespace

std::vector<std::string> wrap_optimal_fit(std::string_view line, std::size_t width_in) {
  const auto width = static_cast<std::int64_t>(std::max<std::size_t>(width_in, 1));
  const std::vector<Fragment> frags = fragments_of(line, width);
  const std::size_t n = frags.size();

  // best[j]: least cost of rows holding fragments [0, j); from[j]: where the last of them starts.
  std::vector<std::int64_t> best(n + 1, std::numeric_limits<std::int64_t>::max());
  std::vector<std::size_t> from(n + 1, 0);
  best[0] = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    std::int64_t row_width = 0;
    // Stepping i back from j - 1 grows the row one fragment at a time. The last fragment counts
    // only its word, since white space at a break is dropped; the others count their word and
    // their white space.
    for (std::size_t i = j; i-- > 0;) {
      row_width =
          i + 1 == j ? frags[i].word_width : row_width + frags[i].word_width + frags[i].space_width;
      // Widths only grow as i falls, so once a row of several fragments overflows, no earlier
      // start can fit either.
      if (row_width > width && i + 1 < j) break;
      std::int64_t cost = best[i] + kLinePenalty;
      if (row_width > width) {
        cost += (row_width - width) * kOverflowPenalty;
      } else if (j < n) {
        // Squared slack favours even rows. At width 6, aaa bb cc ddddd costs 0 + 16 as aaa bb / cc
        // / ddddd, but only 9 + 1 as aaa / bb cc / ddddd.
        cost += (width - row_width) * (width - row_width);
      } else if (i + 1 == j && row_width * kShortLastLineFraction < width) {
        cost += kShortLastLinePenalty;
      }
      if (frags[j - 1].hyphen && j < n) cost += kHyphenPenalty;
      if (cost < best[j]) {
        best[j] = cost;
        from[j] = i;
      }
    }
  }

  std::vector<std::string> rows;
  // Each row is the full text of its fragments except the last one, whose trailing white space is
  // left out.
  for (std::size_t j = n; j > 0; j = from[j]) {
    const std::size_t i = from[j];
    std::string row;
    for (std::size_t k = i; k + 1 < j; ++k)
      row.append(line.substr(frags[k].begin, frags[k].end - frags[k].begin));
    row.append(line.substr(frags[j - 1].begin, frags[j - 1].word_end - frags[j - 1].begin));
    rows.push_back(std::move(row));
  }
  std::reverse(rows.begin(), rows.end());
  return rows;
}

WrappedPosition wrapped_position(std::span<const std::string> rows, std::size_t col,
                                 std::size_t width) {
  std::size_t before = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t chars = 0;
    for (char c : rows[r])
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    if (before <= col && col <= before + chars) return {r, std::min(width, col - before)};
    before += chars;
  }
  return {rows.empty() ? 0 : rows.size() - 1, std::min(width, before)};
}

}  // namespace gant::tui
