#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace welk_core::entity {

// Item types; the code is the enumerator's value and `type_name` stores the name.
enum class BoardDataType : std::uint8_t {
  Todo,
  Thought,
  Note,
  Diary,
  Clip,
  Image,
  Link,
  Word,
  Video,
  Audio,
  Prompt,
  Feed,
  Book,
  Paper,
  Transaction,
  Quote,
  Group,
  Other,
};

inline constexpr std::uint8_t board_data_type_count = 18;

// The stored English name.
std::string_view to_string(BoardDataType type);

// The display label.
std::string_view board_data_type_label(BoardDataType type);

// The type of a name or one of its aliases, after trimming Unicode white space at both ends;
// exact and case-sensitive otherwise. An absent or unknown name gives no type.
std::optional<BoardDataType> board_data_type_from_name(std::optional<std::string_view> name);

BoardDataType board_data_type_from_name_or_todo(std::optional<std::string_view> name);

}  // namespace welk_core::entity
