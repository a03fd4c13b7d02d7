#pragma once

// Test support: an App over a fresh database file, on a fixed clock in the Shanghai time zone
// (UTC+8 all year), with helpers to store items and read what the store holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/time_zone_test_support.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"

namespace vesk::tui::app::testing {

namespace services = welk_core::services::board_data_services;

// Local wall time in Shanghai as Unix seconds.
inline std::int64_t shanghai(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return ui::utc(year, month, day, hour, minute, second) - 8 * 3600;
}

// Monday 2025-03-10 12:00 in Shanghai.
inline const std::int64_t test_now = shanghai(2025, 3, 10, 12, 0);

class AppTest : public welk_core::core::testing::OpenedDatabase {
 protected:
  void SetUp() override {
    OpenedDatabase::SetUp();
    app_.emplace(App::create(db(), [this] { return now_; }));
  }

  App& app() { return *app_; }

  // Stores an item through the store, created (and updated) at `at`.
  BoardData store(const std::string& title, BoardDataType type = BoardDataType::Todo,
                  std::int64_t at = test_now, std::string content = "",
                  std::optional<std::string> status = std::nullopt) {
    services::BoardDataInput request;
    request.title = title;
    request.content = std::move(content);
    request.board_type = type;
    request.status = std::move(status);
    request.start_time = at;
    auto row = services::create_board_data(db(), std::move(request), [at] { return at; });
    EXPECT_TRUE(row) << row.error();
    return row.value_or(BoardData{});
  }

  // Every stored item, newest first.
  std::vector<BoardData> stored() {
    auto rows = services::list_board_data(db(), 0, 10'000, std::nullopt, std::nullopt);
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<BoardData>{});
  }

  std::vector<std::string> stored_titles() {
    std::vector<std::string> titles;
    for (const BoardData& row : stored()) titles.push_back(row.title);
    return titles;
  }

  ui::ScopedTimeZone zone_{"Asia/Shanghai"};
  std::int64_t now_ = test_now;
  std::optional<App> app_;
};


// The titles of the current tab's list, in display order.
inline std::vector<std::string> shown_titles(const App& app) {
  std::vector<std::string> titles;
  for (const BoardData* item : filtered_items(app)) titles.push_back(item->title);
  return titles;
}

}  // namespace vesk::tui::app::testing
