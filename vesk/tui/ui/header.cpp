#include "vesk/tui/ui/header.hpp"

#include <algorithm>
#include <cmath>

#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

std::uint8_t mix(std::uint8_t from, std::uint8_t to, float u) {
  const float value = static_cast<float>(from) + u * (static_cast<float>(to) - static_cast<float>(from));
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0F, 255.0F));
}

TermColor mix(TermColor from, TermColor to, float u) {
  return TermColor::rgb(mix(from.r, to.r, u), mix(from.g, to.g, u), mix(from.b, to.b, u));
}

}  // namespace

gant::tui::StyledLine gradient_rule(std::uint16_t width) {
  gant::tui::StyledLine line;
  line.spans.reserve(width);
  for (std::uint16_t i = 0; i < width; ++i) {
    const float t = width < 2 ? 0.0F : static_cast<float>(i) / static_cast<float>(width - 1);
    const TermColor color = t < 0.5F ? mix(palette::gradient_start, palette::gradient_middle, 2.0F * t)
                                     : mix(palette::gradient_middle, palette::accent, 2.0F * (t - 0.5F));
    line.spans.push_back({"─", fg(color)});
  }
  return line;
}

}  // namespace vesk::tui::ui
