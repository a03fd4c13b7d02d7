/*
 * Tests that try_set accepts a value only when its kind matches the column and it is not NULL for
 * a required column, and that a rejected value leaves the entry as it was. A second group walks
 * entries through the three states: from_stored makes every entry Unchanged, take hands an entry
 * back and leaves it Unset, and a successful try_set marks it Set. Expected errors are compared as
 * the full to_string text, so wording changes in DatabaseError show up here.
 */
#include "welk_core/entity/board_data_change_set.hpp"

#include <gtest/gtest.h>

namespace welk_core::entity {
namespace {

using Text = std::optional<std::string>;
using Integer = std::optional<std::int64_t>;
using Dec = std::optional<Decimal>;

// The table mixes accepted values, NULLs for nullable columns of each kind, NULLs for required
// columns and kind mismatches; GoalType with Integer() shows the kind is checked before
// nullability, since NULL alone would be allowed there.
TEST(BoardDataChangeSet, TrySetChecksKindAndNullability) {
  struct Case {
    BoardDataColumn column;
    BoardDataColumnValue value;
    std::optional<std::string> error;  // display text, none when accepted
  };
  const Case cases[] = {
      {BoardDataColumn::Title, Text("a"), std::nullopt},
      {BoardDataColumn::Pin, Integer(1), std::nullopt},
      {BoardDataColumn::Amount, Dec(Decimal(25, 1)), std::nullopt},
      {BoardDataColumn::GoalType, Text(), std::nullopt},
      {BoardDataColumn::StartTime, Integer(), std::nullopt},
      {BoardDataColumn::Amount, Dec(), std::nullopt},
      {BoardDataColumn::Title, Text(), "Type Error: Missing value for column 'title'"},
      {BoardDataColumn::Share, Integer(), "Type Error: Missing value for column 'share'"},
      {BoardDataColumn::Pin, Text("1"),
       "Type Error: column 'pin' takes an integer value, not a text"},
      {BoardDataColumn::Title, Integer(1),
       "Type Error: column 'title' takes a text value, not an integer"},
      {BoardDataColumn::Amount, Integer(2),
       "Type Error: column 'amount' takes a decimal value, not an integer"},
      // A wrong kind fails even as NULL.
      {BoardDataColumn::GoalType, Integer(),
       "Type Error: column 'goal_type' takes a text value, not an integer"},
  };
  for (const auto& c : cases) {
    // A fresh change set per case, so a rejected value is checked against Unset rather than
    // against whatever an earlier case stored.
    BoardDataChangeSet changes;
    auto set = changes.try_set(c.column, c.value);
    const BoardDataChange after = changes.get(c.column);
    if (c.error) {
      // ASSERT rather than EXPECT, so set.error() on the next line is only read when the result
      // really holds an error.
      ASSERT_FALSE(set) << *c.error;
      EXPECT_EQ(set.error().to_string(), *c.error);
      EXPECT_EQ(after.state, ChangeState::Unset) << *c.error;
    } else {
      // gtest evaluates the streamed message only when the assertion fails, so set.error() is read
      // only when set holds an error.
      ASSERT_TRUE(set) << set.error().to_string();
      EXPECT_EQ(after.state, ChangeState::Set);
      // Variant equality compares the alternative as well as the optional, so Text() and Integer()
      // differ even though both are NULL.
      EXPECT_EQ(after.value, c.value);
    }
  }
}

// Both kinds of rejection, a NULL for the required title and an integer for a text column, must
// leave the earlier Set value and its state in place.
TEST(BoardDataChangeSet, FailedSetKeepsTheEarlierValue) {
  BoardDataChangeSet changes;
  ASSERT_TRUE(changes.try_set(BoardDataColumn::Title, Text("kept")));
  EXPECT_FALSE(changes.try_set(BoardDataColumn::Title, Text()));
  EXPECT_FALSE(changes.try_set(BoardDataColumn::Title, Integer(3)));
  const auto entry = changes.get(BoardDataColumn::Title);
  EXPECT_EQ(entry.state, ChangeState::Set);
  EXPECT_EQ(entry.value, BoardDataColumnValue(Text("kept")));
}

// Only a few fields are filled; the rest keep their defaults, and from_stored still marks every
// column Unchanged, including ones whose value is NULL, such as goal_type.
TEST(BoardDataChangeSet, StatesThroughGetTakeAndSet) {
  BoardData item;
  item.id = "a";
  item.title = "stored";
  item.pin = 3;
  item.amount = Decimal(1250, 2);
  BoardDataChangeSet changes = BoardDataChangeSet::from_stored(item);

  for (BoardDataColumn column : board_data_columns()) {
    EXPECT_EQ(changes.get(column).state, ChangeState::Unchanged) << board_data_column_name(column);
  }
  EXPECT_EQ(changes.get(BoardDataColumn::Amount).value,
            BoardDataColumnValue(Dec(Decimal(1250, 2))));
  EXPECT_EQ(changes.get(BoardDataColumn::GoalType).value, BoardDataColumnValue(Text()));

  // get copies and changes nothing; take moves the value out and leaves the entry unset.
  EXPECT_EQ(changes.get(BoardDataColumn::Title).value, BoardDataColumnValue(Text("stored")));
  // take returns the entry with its old state, Unchanged here, not a Set or Unset state.
  const auto taken = changes.take(BoardDataColumn::Title);
  EXPECT_EQ(taken.state, ChangeState::Unchanged);
  EXPECT_EQ(taken.value, BoardDataColumnValue(Text("stored")));
  EXPECT_EQ(changes.get(BoardDataColumn::Title).state, ChangeState::Unset);

  ASSERT_TRUE(changes.try_set(BoardDataColumn::Pin, Integer(4)));
  EXPECT_EQ(changes.get(BoardDataColumn::Pin).state, ChangeState::Set);

  // A default-constructed change set starts with every entry Unset, not Unchanged.
  const BoardDataChangeSet empty;
  EXPECT_EQ(empty.get(BoardDataColumn::Id).state, ChangeState::Unset);
}

}  // namespace
}  // namespace welk_core::entity
