/*
 * A compile-time table of the screen's tabs. Each entry pairs the text and glyph the tab bar shows
 * with an accent colour and the board data type whose items the tab lists. Because the array index
 * is the tab's position, a position on screen maps to its data type by indexing `tabs`.
 */
#pragma once

// The 18 tabs in screen order. The order differs from the type codes: Clip, Link and Diary come
// before Image.

#include <array>
#include <cstdint>
#include <string_view>

#include "gant/tui/term_color.hpp"
#include "welk_core/entity/board_data_type.hpp"

namespace vesk::tui::app {

// A plain aggregate of literal members, so the whole table is built as a constant expression.
struct Tab {
  std::string_view label;  // what the tab bar shows
  std::string_view icon;
  gant::tui::TermColor accent;
  welk_core::entity::BoardDataType type;  // the items the tab lists
};

// Must equal the number of entries below. std::array accepts fewer initializers and would
// value-initialize the missing Tabs, leaving them with empty labels; more initializers fail to
// compile.
inline constexpr std::uint8_t tab_count = 18;

// The outer braces initialize the std::array, and the inner ones initialize its built-in array
// member.
inline constexpr std::array<Tab, tab_count> tabs = {{
    {"待办", "▢", gant::tui::TermColor::rgb(0x22, 0xD3, 0xEE),
     welk_core::entity::BoardDataType::Todo},
    {"思考", "◇", gant::tui::TermColor::rgb(0xEC, 0x48, 0x99),
     welk_core::entity::BoardDataType::Thought},
    {"笔记", "▣", gant::tui::TermColor::rgb(0xFA, 0xCC, 0x15),
     welk_core::entity::BoardDataType::Note},
    {"碎碎念", "✂", gant::tui::TermColor::rgb(0xFB, 0x92, 0x3C),
     welk_core::entity::BoardDataType::Clip},
    {"链接", "⛓", gant::tui::TermColor::rgb(0x63, 0xB3, 0xED),
     welk_core::entity::BoardDataType::Link},
    {"日记", "▦", gant::tui::TermColor::rgb(0x34, 0xD3, 0x99),
     welk_core::entity::BoardDataType::Diary},
    {"图片", "▧", gant::tui::TermColor::rgb(0xF8, 0x71, 0x71),
     welk_core::entity::BoardDataType::Image},
    {"单词", "▥", gant::tui::TermColor::rgb(0xFA, 0xCC, 0x15),
     welk_core::entity::BoardDataType::Word},
    {"视频", "▶", gant::tui::TermColor::rgb(0xF8, 0x71, 0x71),
     welk_core::entity::BoardDataType::Video},
    {"声音", "♪", gant::tui::TermColor::rgb(0x22, 0xD3, 0xEE),
     welk_core::entity::BoardDataType::Audio},
    {"提示词", "✦", gant::tui::TermColor::rgb(0xFA, 0xCC, 0x15),
     welk_core::entity::BoardDataType::Prompt},
    {"Feed", "≋", gant::tui::TermColor::rgb(0x63, 0xB3, 0xED),
     welk_core::entity::BoardDataType::Feed},
    {"书籍", "▤", gant::tui::TermColor::rgb(0xEC, 0x48, 0x99),
     welk_core::entity::BoardDataType::Book},
    {"论文", "▢", gant::tui::TermColor::rgb(0x6B, 0x72, 0x80),
     welk_core::entity::BoardDataType::Paper},
    {"记账", "$", gant::tui::TermColor::rgb(0x34, 0xD3, 0x99),
     welk_core::entity::BoardDataType::Transaction},
    {"慧语", "❝", gant::tui::TermColor::rgb(0x22, 0xD3, 0xEE),
     welk_core::entity::BoardDataType::Quote},
    {"分组", "▸", gant::tui::TermColor::rgb(0x6B, 0x72, 0x80),
     welk_core::entity::BoardDataType::Group},
    {"其他", "·", gant::tui::TermColor::rgb(0x4B, 0x55, 0x63),
     welk_core::entity::BoardDataType::Other},
}};

}  // namespace vesk::tui::app
