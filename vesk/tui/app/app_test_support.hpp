#pragma once

// Test support: an App over a fresh database file, on a fixed clock in the Shanghai time zone
// (UTC+8 all year), with helpers to store items, press keys and read what the store holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/time_zone_test_support.hpp"

namespace vesk::tui::app::testing {

namespace services = welk_core::services::board_data_services;
using gant::tui::KeyCode;
using gant::tui::KeyModifiers;

// Local wall time in Shanghai as Unix seconds.
inline std::int64_t shanghai(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) {
  return welk_core::util::utc(year, month, day, hour, minute, second) - 8 * 3600;
}

// Monday 2025-03-10 12:00 in Shanghai.
inline const std::int64_t test_now = shanghai(2025, 3, 10, 12, 0);

// Keys as the terminal reports them; a text stands for its characters typed one by one.
inline const KeyEvent enter = KeyEvent::key(KeyCode::Enter);
inline const KeyEvent esc = KeyEvent::key(KeyCode::Esc);
inline const KeyEvent tab = KeyEvent::key(KeyCode::Tab);
inline const KeyEvent shift_tab = KeyEvent::key(KeyCode::Tab, KeyModifiers::Shift);
inline const KeyEvent back_tab = KeyEvent::key(KeyCode::BackTab, KeyModifiers::Shift);
inline const KeyEvent up = KeyEvent::key(KeyCode::Up);
inline const KeyEvent down = KeyEvent::key(KeyCode::Down);
inline const KeyEvent left = KeyEvent::key(KeyCode::Left);
inline const KeyEvent right = KeyEvent::key(KeyCode::Right);
inline const KeyEvent home = KeyEvent::key(KeyCode::Home);
inline const KeyEvent backspace = KeyEvent::key(KeyCode::Backspace);
inline KeyEvent ctrl(char32_t c) { return KeyEvent::character(c, KeyModifiers::Control); }
inline KeyEvent alt(char32_t c) { return KeyEvent::character(c, KeyModifiers::Alt); }

using KeyInput = std::variant<std::u32string, KeyEvent>;
using Keys = std::vector<KeyInput>;

// A database file of its own and an App over it.
class AppHarness {
 public:
  AppHarness() {
    auto handle = welk_core::core::open_database("sqlite:" + path_);
    if (!handle) throw std::runtime_error(handle.error().to_string());
    handle_.emplace(std::move(*handle));
    app_.emplace(App::create(*handle_, [this] { return now_; }));
  }

  App& app() { return *app_; }
  const welk_core::core::DatabaseHandle& db() const { return *handle_; }
  const std::string& path() const { return path_; }

  // Stores an item through the store, created and updated at `at`.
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
  std::vector<BoardData> stored() const {
    auto rows = services::list_board_data(db(), 0, 10'000, std::nullopt, std::nullopt);
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<BoardData>{});
  }

  std::vector<std::string> stored_titles() const {
    std::vector<std::string> titles;
    for (const BoardData& row : stored()) titles.push_back(row.title);
    return titles;
  }

  void press(const Keys& keys) {
    for (const KeyInput& input : keys) {
      if (const auto* text = std::get_if<std::u32string>(&input)) {
        for (char32_t c : *text) handle_key(app(), KeyEvent::character(c));
      } else {
        handle_key(app(), std::get<KeyEvent>(input));
      }
    }
  }

 protected:
  welk_core::util::ScopedTimeZone zone_{"Asia/Shanghai"};
  welk_core::util::TempDir dir_;
  welk_core::util::ScopedEnv home_{"HOME", dir_.path().string()};
  std::string path_ = (dir_.path() / "vesk.db").string();
  std::optional<welk_core::core::DatabaseHandle> handle_;
  std::int64_t now_ = test_now;
  std::optional<App> app_;
};

class AppTest : public ::testing::Test, public AppHarness {};

// The titles of the current tab's list, in display order.
inline std::vector<std::string> shown_titles(const App& app) {
  std::vector<std::string> titles;
  for (const BoardListRow* item : filtered_items(app)) titles.push_back(item->title);
  return titles;
}

}  // namespace vesk::tui::app::testing
