// The item list after a change: reload_items plus the Todo tab's filtered_items over 10,000
// stored items, against the Python store call that reads the same page (VeskDb.list_boards),
// measured in the same run. Then one key press that edits a 2,000-line text in the writing
// editor, the unsaved-changes check included.

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gant/tui/key_event.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vesk::tui::app::App;

constexpr int items = 10'000;
constexpr int rounds = 30;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

template <class F>
double median_ms(int count, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return median(times);
}

// Varied items, created one second apart, in one transaction.
void fill(const welk_core::core::DatabaseHandle& db) {
  static constexpr std::array words = {"market", "report", "garden", "letter", "Straße", "café",  "meeting",
                                       "review", "draft",  "budget", "travel", "项目",   "river", "window"};
  static constexpr std::array statuses = {"Todo", "Doing", "Done", "Archived"};
  std::mt19937 rng(7);
  auto text = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + words[rng() % words.size()];
    return out;
  };
  using welk_core::core::SqlValue;
  (void)db.execute("BEGIN", {});
  for (int i = 0; i < items; ++i) {
    const std::int64_t created = 1'700'000'000 + i;
    const auto type = static_cast<welk_core::entity::BoardDataType>(rng() % welk_core::entity::board_data_type_count);
    (void)db.execute(
        "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, status, start_time, "
        "due_time, pin, favo, share) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)",
        {SqlValue{fmt::format("item-{:05}", i)}, SqlValue{std::string(welk_core::entity::to_string(type))},
         SqlValue{"# " + text(3) + "\n\n" + text(40)}, SqlValue{text(4)}, SqlValue{created},
         SqlValue{created + static_cast<std::int64_t>(rng() % 1'000'000)},
         SqlValue{std::string(statuses[rng() % statuses.size()])}, SqlValue{created + 7200},
         SqlValue{created + 7200}});
  }
  (void)db.execute("COMMIT", {});
}

// Median milliseconds of VeskDb.list_boards(0, 10000) on the file, from the extension module
// built beside this program; a negative value when Python cannot run it.
double python_floor_ms(const std::string& db_path) {
  const auto python_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "python";
  const std::string script = fmt::format(
      "import sys, time, statistics; sys.path.insert(0, '{}'); import _vesk\n"
      "db = _vesk.VeskDb('{}'); times = []\n"
      "for _ in range({}):\n"
      "    s = time.perf_counter(); rows = db.list_boards(0, {}); times.append(time.perf_counter() - s)\n"
      "assert len(rows) == {}\n"
      "print(statistics.median(times) * 1000)\n",
      python_dir.string(), db_path, rounds, items, items);
  const std::string command = "/usr/bin/python3 - <<'EOF'\n" + script + "EOF\n";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 64> out{};
  const bool read = std::fgets(out.data(), out.size(), pipe) != nullptr;
  if (::pclose(pipe) != 0 || !read) return -1;
  return std::stod(out.data());
}

std::vector<std::string> long_text(int lines) {
  std::vector<std::string> out;
  for (int i = 0; i < lines; ++i) {
    out.push_back(i % 10 == 0 ? fmt::format("## Section {}", i)
                              : fmt::format("Line {} of the draft with **bold** and `code`, then plain words.", i));
  }
  return out;
}

}  // namespace

int main() {
  welk_core::util::TempDir dir;
  welk_core::util::ScopedEnv tz("TZ", "Asia/Shanghai");
  const std::string path = (dir.path() / "vesk.db").string();
  auto db = welk_core::core::open_database("sqlite:" + path);
  if (!db) {
    fmt::print(stderr, "app_bench: {}\n", db.error().to_string());
    return 1;
  }
  fill(*db);

  App app = App::create(*db, [] { return std::int64_t{1'700'010'000}; });
  vesk::tui::app::reload_items(app);  // the first reload makes every summary
  std::size_t shown = 0;
  const double reload_ms = median_ms(rounds, [&] {
    vesk::tui::app::reload_items(app);
    shown = vesk::tui::app::filtered_items(app).size();
  });
  const double floor_ms = python_floor_ms(path);

  fmt::print("app_bench: reload_items + filtered_items (Todo tab, {} shown) over {} items (median of {})\n", shown,
             items, rounds);
  fmt::print("  reload + filter       {:8.2f} ms\n", reload_ms);
  if (floor_ms > 0) {
    fmt::print("  VeskDb.list_boards    {:8.2f} ms (floor)\n", floor_ms);
    fmt::print("  ratio {:.2f}x the floor (target at most 2x)\n", reload_ms / floor_ms);
  } else {
    fmt::print("  VeskDb.list_boards    not measured: the extension module did not run\n");
  }

  // Writing: one typed character at the end of a 2,000-line text.
  welk_core::entity::BoardData draft;
  draft.id = "item-00000";
  std::string markdown;
  for (const auto& line : long_text(2000)) markdown += line + "\n";
  draft.content = vesk::content_utils::markdown_to_document_json(std::nullopt, markdown);
  app.load_item_into_editor(draft);
  app.editing_id = "item-00000";
  app.enter_content_mode();
  app.edit_content_editor.move_cursor({1999, 1000});
  const double key_ms = median_ms(rounds, [&] {
    vesk::tui::app::handle_key(app, gant::tui::KeyEvent::character(U'x'));
  });
  fmt::print("  key press editing a 2,000-line text {:7.3f} ms (target under 5 ms), dirty {}\n", key_ms, app.dirty);
  return 0;
}
