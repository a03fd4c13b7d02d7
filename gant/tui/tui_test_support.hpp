#pragma once

// Test support for the toolkit's values: printers, so a failing comparison shows colours, cells,
// rectangles, keys, pastes and styled text rather than their bytes, and snapshots of a drawn
// buffer's rows as runs of equally styled cells. The test programs of gant and vesk include it in
// every file (see their CMakeLists.txt), so every test prints these values the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gant/tui/buffer.hpp"
#include "gant/tui/cell.hpp"
#include "gant/tui/key_decoder.hpp"
#include "gant/tui/key_event.hpp"
#include "gant/tui/line_alignment.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/styled_span.hpp"
#include "gant/tui/styled_text.hpp"
#include "gant/tui/term_color.hpp"
#include "gant/tui/text_modifier.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// A cell's look with the terminal's default colours left out: "fg=Rgb(1,2,3) +BOLD".
inline std::string cell_style(const Cell& cell) {
  TextStyle style{.add_modifier = cell.modifier};
  if (cell.fg.kind != TermColor::Reset) style.fg = cell.fg;
  if (cell.bg.kind != TermColor::Reset) style.bg = cell.bg;
  if (cell.underline_color.kind != TermColor::Reset) style.underline_color = cell.underline_color;
  return debug_string(style);
}

// "{line style}: text{style}|text{style}".
inline std::string dump_line(const StyledLine& line) {
  std::string out = "{" + debug_string(line.style) + "}:";
  for (std::size_t i = 0; i < line.spans.size(); ++i) {
    out += i == 0 ? " " : "|";
    out += line.spans[i].content + "{" + debug_string(line.spans[i].style) + "}";
  }
  return out;
}

// Row y from column x0 to x1 (exclusive) as "text{style}|text{style}", a new run wherever the
// look changes.
inline std::string style_runs(const Buffer& buf, std::uint16_t y, std::uint16_t x0,
                              std::uint16_t x1) {
  std::string out;
  std::string run_style;
  bool first = true;
  for (std::uint16_t x = x0; x < x1; ++x) {
    const Cell& cell = buf.cell(x, y);
    const std::string style = cell_style(cell);
    if (first || style != run_style) {
      if (!first) out += "{" + run_style + "}|";
      run_style = style;
      first = false;
    }
    out += cell.symbol;
  }
  if (!first) out += "{" + run_style + "}";
  return out;
}

inline std::string style_runs(const Buffer& buf, std::uint16_t y) {
  return style_runs(buf, y, buf.area().x, buf.area().right());
}

// The symbols of row y from column x0 to x1 (exclusive).
inline std::string cells_text(const Buffer& buf, std::uint16_t y, std::uint16_t x0,
                              std::uint16_t x1) {
  std::string out;
  for (std::uint16_t x = x0; x < x1; ++x) out += buf.cell(x, y).symbol;
  return out;
}

// Printers found by GoogleTest through argument-dependent lookup. Colours and flags are written
// as the style dumps write them ("Rgb(1,2,3)", "BOLD|ITALIC").

inline void PrintTo(const TermColor& color, std::ostream* os) {
  *os << debug_string({.fg = color}).substr(std::string_view("fg=").size());
}

inline void PrintTo(const TextModifiers& modifiers, std::ostream* os) {
  *os << (modifiers.empty() ? "none" : debug_string({.add_modifier = modifiers}).substr(1));
}

inline void PrintTo(const TextStyle& style, std::ostream* os) {
  *os << "{" << debug_string(style) << "}";
}

inline void PrintTo(const Cell& cell, std::ostream* os) {
  *os << "\"" << cell.symbol << "\"{" << cell_style(cell) << "}";
}

inline void PrintTo(const Margin& m, std::ostream* os) {
  *os << fmt::format("Margin{{left={} right={} top={} bottom={}}}", m.left, m.right, m.top,
                     m.bottom);
}

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << fmt::format("Rect{{x={} y={} width={} height={}}}", r.x, r.y, r.width, r.height);
}

inline void PrintTo(const KeyModifiers& modifiers, std::ostream* os) {
  static constexpr std::array<std::pair<KeyModifiers::Flag, std::string_view>, 3> names = {
      {{KeyModifiers::Shift, "Shift"},
       {KeyModifiers::Control, "Control"},
       {KeyModifiers::Alt, "Alt"}}};
  std::string out;
  for (const auto& [flag, name] : names) {
    if (!modifiers.contains(flag)) continue;
    out += out.empty() ? "" : "+";
    out += name;
  }
  *os << (out.empty() ? "none" : out);
}

// "Char 'a'", "Char U+4F60 +Control", "F5", "Left +Shift+Alt (Release)".
inline void PrintTo(const KeyEvent& key, std::ostream* os) {
  static constexpr std::array<std::string_view, 18> code_names = {
      "Char",  "Enter", "Esc",  "Tab",  "BackTab", "Backspace", "Delete",   "Insert", "Left",
      "Right", "Up",    "Down", "Home", "End",     "PageUp",    "PageDown", "F",      "Null"};
  const auto code = static_cast<std::size_t>(key.code);
  if (key.code == KeyCode::F) {
    *os << "F" << int{key.function};
  } else if (code < code_names.size()) {
    *os << code_names[code];
  } else {
    *os << "KeyCode(" << code << ")";
  }
  if (key.code == KeyCode::Char) {
    if (key.ch >= 0x20 && key.ch < 0x7F) {
      *os << " '" << static_cast<char>(key.ch) << "'";
    } else {
      *os << fmt::format(" U+{:04X}", static_cast<std::uint32_t>(key.ch));
    }
  }
  if (!key.modifiers.empty()) {
    *os << " +";
    PrintTo(key.modifiers, os);
  }
  if (key.kind == KeyEventKind::Repeat) *os << " (Repeat)";
  if (key.kind == KeyEventKind::Release) *os << " (Release)";
}

inline void PrintTo(const PasteEvent& paste, std::ostream* os) {
  *os << "Paste " << ::testing::PrintToString(paste.text);
}

inline void PrintTo(const NonKeyEvent& event, std::ostream* os) {
  static constexpr std::array<std::string_view, 3> names = {"Mouse", "FocusGained", "FocusLost"};
  if (event.kind < names.size()) {
    *os << names[event.kind];
  } else {
    *os << "NonKeyEvent(" << int{event.kind} << ")";
  }
}

inline void PrintTo(const StyledSpan& span, std::ostream* os) {
  *os << "\"" << span.content << "\"{" << debug_string(span.style) << "}";
}

// " [center]", or nothing for the default alignment.
inline std::string alignment_suffix(const std::optional<LineAlignment>& alignment) {
  static constexpr std::array<std::string_view, 3> names = {"left", "center", "right"};
  return alignment ? fmt::format(" [{}]", names[static_cast<std::size_t>(*alignment)]) : "";
}

// As dump_line, the alignment appended when the line has one.
inline void PrintTo(const StyledLine& line, std::ostream* os) {
  *os << dump_line(line) << alignment_suffix(line.alignment);
}

inline void PrintTo(const StyledText& text, std::ostream* os) {
  *os << "{" << debug_string(text.style) << "}" << alignment_suffix(text.alignment);
  for (const StyledLine& line : text.lines) {
    *os << "\n  ";
    PrintTo(line, os);
  }
}

}  // namespace gant::tui
