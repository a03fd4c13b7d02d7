#pragma once

// Markdown shapes that once cost the renderer memory or time far out of proportion to their
// size, each about `size` bytes long. Used by the tests and by the benchmark.

#include <cstddef>
#include <string>

namespace gant::tui::md_view {

// A table header of many columns over one-word lines: every line is a row missing its cells.
inline std::string wide_table_markdown(std::size_t size) {
  const std::size_t columns = size * 45 / 100 / 4;
  std::string header;
  std::string delimiter;
  for (std::size_t i = 0; i < columns; ++i) {
    header += "a|";
    delimiter += "-|";
  }
  std::string out = header + "\n" + delimiter + "\n";
  while (out.size() + 2 <= size) out += "w\n";
  return out;
}

// Block quotes nested size / 4 deep, followed by lazy continuation lines.
inline std::string deep_quote_markdown(std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size / 4; ++i) out += "> ";
  out += "a\n";
  while (out.size() + 2 <= size) out += "b\n";
  return out;
}

// List items nested in one another, all opened on one line.
inline std::string nested_list_markdown(std::size_t size, std::string_view marker = "- ") {
  std::string out;
  while (out.size() + marker.size() + 2 <= size) out += marker;
  return out + "x\n";
}

}  // namespace gant::tui::md_view
