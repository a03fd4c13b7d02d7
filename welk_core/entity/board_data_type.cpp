/*
 * Maps item types to their stored English names and display labels by enumerator value. A name is
 * resolved back to a type by trimming Unicode white space, then matching the names first and the
 * aliases second.
 */
#include "welk_core/entity/board_data_type.hpp"

#include <array>
#include <utility>

#include "welk_core/util/utf8.hpp"

namespace welk_core::entity {
namespace {

// Indexed by enumerator value; the order must match the enum, and so must the labels below.
constexpr std::array<std::string_view, board_data_type_count> names = {
    "Todo",  "Thought", "Note", "Diary", "Clip",  "Image",       "Link",  "Word",  "Video",
    "Audio", "Prompt",  "Feed", "Book",  "Paper", "Transaction", "Quote", "Group", "Other"};

constexpr std::array<std::string_view, board_data_type_count> labels = {
    "待办", "思考",   "笔记",   "日记", "碎碎念", "图片", "链接", "单词", "视频",
    "声音", "提示词", "Feed流", "书籍", "论文",   "记账", "慧语", "分组", "其他"};

// Names that are not an English type name but still find a type.
constexpr std::array<std::pair<std::string_view, BoardDataType>, 4> aliases = {{
    {"待办", BoardDataType::Todo},
    {"闪念", BoardDataType::Thought},
    {"思考", BoardDataType::Thought},
    {"笔记", BoardDataType::Note},
}};

}  // namespace

std::string_view to_string(BoardDataType type) { return names[static_cast<std::size_t>(type)]; }

std::string_view board_data_type_label(BoardDataType type) {
  return labels[static_cast<std::size_t>(type)];
}

std::optional<BoardDataType> board_data_type_from_name(std::optional<std::string_view> name) {
  // An absent name gives no type before any trimming.
  if (!name) return std::nullopt;
  // Trims both ends; an empty or all-white-space name becomes an empty key that matches no entry.
  const std::string_view key = util::trim_unicode_whitespace(*name);
  for (std::size_t code = 0; code < names.size(); ++code) {
    if (names[code] == key) return static_cast<BoardDataType>(code);
  }
  // Checked only after every English name misses; of the labels, only those listed here resolve,
  // so "日记" finds nothing.
  for (const auto& [alias, type] : aliases) {
    if (alias == key) return type;
  }
  return std::nullopt;
}

BoardDataType board_data_type_from_name_or_todo(std::optional<std::string_view> name) {
  return board_data_type_from_name(name).value_or(BoardDataType::Todo);
}

}  // namespace welk_core::entity
