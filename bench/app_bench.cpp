// Item changes against moving the selection, at 10 and at 10,000 stored items. Each is timed from
// the key (or, for incoming sync, from the event the IM service sends after writing the store)
// to the frame written to a real terminal: the key's operation with its store calls, the list
// brought up to date, and one frame drawn, diffed and written to a pseudo terminal. Printed per
// operation at 10,000 items: the ratio to the selection move at 10,000 (target at most 3) and to
// the same operation at 10. Then the full reload of 10,000 items against the Python store call
// that reads the same page, VeskDb.list_boards(0, 10000), measured in the same run (target at
// most 0.5); and one key press that edits a 2,000-line text in the writing editor.
// The database files live on a memory file system: the figures are the application's own work,
// not the disk's flush at each commit (several milliseconds per write on a virtual disk, the
// same at 10 items as at 10,000).

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_result.hpp"
#include "bench/drained_pty.hpp"
#include "gant/tui/key_event.hpp"
#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "vesk/tui/im_notices.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using gant::tui::KeyCode;
using gant::tui::KeyEvent;
using vesk::tui::app::App;
namespace services = welk_core::services::board_data_services;
namespace im_event = welk_core::im_core::im_event;

constexpr int many = 10'000;
constexpr int rounds = 30;
constexpr std::uint16_t columns = 120;
constexpr std::uint16_t rows = 40;
constexpr std::int64_t now = 1'700'010'000;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Varied items, created one second apart, in one transaction; every third is a to-do of today.
void fill(const welk_core::core::DatabaseHandle& db, int count) {
  static constexpr std::array words = {"market", "report",  "garden", "letter", "Straße",
                                       "café",   "meeting", "review", "draft",  "budget",
                                       "travel", "项目",    "river",  "window"};
  static constexpr std::array statuses = {"Todo", "Doing", "Done", "Archived"};
  std::mt19937 rng(7);
  auto text = [&](int words_count) {
    std::string out;
    for (int i = 0; i < words_count; ++i)
      out += std::string(i ? " " : "") + words[rng() % words.size()];
    return out;
  };
  using welk_core::core::SqlValue;
  (void)db.execute("BEGIN", {});
  for (int i = 0; i < count; ++i) {
    const std::int64_t created = now - 10 * 3600 - count + i;
    const auto type = i % 3 == 0 ? welk_core::entity::BoardDataType::Todo
                                 : static_cast<welk_core::entity::BoardDataType>(
                                       rng() % welk_core::entity::board_data_type_count);
    (void)db.execute(
        "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, status, "
        "start_time, "
        "due_time, pin, favo, share) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)",
        {SqlValue{fmt::format("item-{:05}", i)},
         SqlValue{std::string(welk_core::entity::to_string(type))},
         SqlValue{"# " + text(3) + "\n\n" + text(40)}, SqlValue{text(4)}, SqlValue{created},
         SqlValue{created + static_cast<std::int64_t>(rng() % 1'000)},
         SqlValue{std::string(statuses[rng() % (statuses.size() - 1)])}, SqlValue{created},
         SqlValue{created + 7200}});
  }
  (void)db.execute("COMMIT", {});
}

// A run over a board of `count` items: its App, screen and terminal, and the IM event channel
// that incoming sync reports on.
class Board {
 public:
  explicit Board(int count) : db_(open(dir_)), app_(App::create(db_, [] { return now; })) {
    fill(db_, count);
    app_.im_events.emplace(std::move(channel_.second));
    vesk::tui::app::reload_items(app_);
    app_.show_preview = true;
    if (!raw_ || !terminal_) throw std::runtime_error("no terminal");
    frame();
  }

  App& app() { return app_; }
  const welk_core::core::DatabaseHandle& db() const { return db_; }
  std::string path() const { return (dir_.path() / "vesk.db").string(); }

  void frame() {
    if (!terminal_->draw([&](gant::tui::Buffer& buf) { screen_.draw(buf, app_, time_); })) {
      throw std::runtime_error("draw failed");
    }
  }
  void keys(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& key : keys) vesk::tui::app::handle_key(app_, key);
  }
  // Milliseconds from `act` to the frame written, as the run loop goes: after a key, the frame
  // drawn, then the IM events drained and the items they name brought up to date.
  double timed(const std::function<void()>& act) {
    const auto start = Clock::now();
    act();
    if (const auto changed = vesk::tui::drain_im_events(app_).changed; !changed.empty()) {
      vesk::tui::app::reload_changed_items(app_, changed);
    }
    frame();
    return ms_since(start);
  }
  // An update from another device of a loaded to-do: the store written, then the event sent.
  void sync_update(int round) {
    const auto shown = vesk::tui::app::filtered_items(app_);
    if (shown.empty()) return;
    services::BoardDataInput request;
    request.id = shown[static_cast<std::size_t>(round) % shown.size()]->id;
    request.title = fmt::format("synced {}", round);
    auto updated = services::update_board_data(db_, std::move(request));
    if (updated)
      channel_.first.send(im_event::BoardChanged{updated->id, updated->title, "updated"});
  }

 private:
  static welk_core::core::DatabaseHandle open(const welk_core::util::TempDir& dir) {
    auto db = welk_core::core::open_database("sqlite:" + (dir.path() / "vesk.db").string());
    if (!db) throw std::runtime_error(db.error().to_string());
    return std::move(*db);
  }

  welk_core::util::TempDir dir_;
  welk_core::core::DatabaseHandle db_;
  App app_;
  std::pair<welk_core::im_core::ImEventSender, welk_core::im_core::ImEventReceiver> channel_ =
      welk_core::im_core::ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
  DrainedPty pty_{rows, columns};
  std::expected<gant::tui::RawMode, gant::tui::TerminalError> raw_ =
      gant::tui::RawMode::enable(pty_.slave());
  std::expected<gant::tui::Terminal, gant::tui::TerminalError> terminal_ =
      gant::tui::Terminal::create(pty_.slave());
  vesk::tui::ui::Screen screen_;
  const vesk::tui::ui::FrameTime time_ = vesk::tui::ui::FrameTime::now();  // animations held still
};

// One operation: its setup (not timed) and the key or event that is timed.
struct Operation {
  const char* name;
  std::function<void(Board&, int)> setup;
  std::function<void(Board&, int)> act;
};

const KeyEvent down = KeyEvent::key(KeyCode::Down);
const KeyEvent up = KeyEvent::key(KeyCode::Up);
const KeyEvent enter = KeyEvent::key(KeyCode::Enter);
KeyEvent ch(char32_t c) { return KeyEvent::character(c); }

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"selection move", {}, [](Board& b, int i) { b.keys({i % 2 == 0 ? down : up}); }},
      {"toggle (x)", {}, [](Board& b, int) { b.keys({ch(U'x')}); }},
      {"quick add (Enter)", [](Board& b, int) { b.keys({ch(U'/'), ch(U'q'), ch(U'a')}); },
       [](Board& b, int) { b.keys({enter}); }},
      {"open edit (e)", {}, [](Board& b, int) { b.keys({ch(U'e')}); }},
      {"save edit (Ctrl+s)", [](Board& b, int) { b.keys({ch(U'e'), ch(U'!')}); },
       [](Board& b, int) {
         b.keys({KeyEvent::character(U's', gant::tui::KeyModifiers::Control)});
       }},
      {"delete (y)", [](Board& b, int) { b.keys({ch(U'd')}); },
       [](Board& b, int) { b.keys({ch(U'y')}); }},
      {"incoming sync update", [](Board& b, int i) { b.sync_update(i); }, [](Board&, int) {}},
  };
  return ops;
}

// Median milliseconds of VeskDb.list_boards(0, 10000) on the file, from the extension module
// built beside this program; a negative value when Python cannot run it.
double python_list_ms(const std::string& db_path) {
  const auto python_dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "python";
  const std::string script = fmt::format(
      "import sys, time, statistics; sys.path.insert(0, '{}'); import _vesk\n"
      "db = _vesk.VeskDb('{}'); times = []\n"
      "for _ in range({}):\n"
      "    s = time.perf_counter(); rows = db.list_boards(0, {}); times.append(time.perf_counter() "
      "- s)\n"
      "assert len(rows) == {}\n"
      "print(statistics.median(times) * 1000)\n",
      python_dir.string(), db_path, rounds, many, many);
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
    out.push_back(
        i % 10 == 0
            ? fmt::format("## Section {}", i)
            : fmt::format("Line {} of the draft with **bold** and `code`, then plain words.", i));
  }
  return out;
}

}  // namespace

int main() {
  welk_core::util::TempDir home;
  welk_core::util::ScopedEnv home_env("HOME", home.path().string());
  welk_core::util::ScopedEnv tz("TZ", "Asia/Shanghai");
  welk_core::util::ScopedEnv memory("TMPDIR", "/dev/shm");
  Board few(10);
  Board lots(many);

  // Both boards take every operation in turn, so both meet the same load of a shared machine.
  const auto& ops = operations();
  std::vector<std::vector<double>> few_ms(ops.size()), lots_ms(ops.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t op = 0; op < ops.size(); ++op) {
      for (auto [board, times] : {std::pair{&few, &few_ms[op]}, std::pair{&lots, &lots_ms[op]}}) {
        board->app().focus = vesk::tui::app::Focus::List;
        if (ops[op].setup) ops[op].setup(*board, round);
        times->push_back(board->timed([&] { ops[op].act(*board, round); }));
        board->keys({KeyEvent::key(KeyCode::Esc)});  // closes what the operation left open
        board->frame();
      }
    }
  }

  fmt::print(
      "app_bench: from the key (or event) to the frame written, {}x{}, Todo tab, median of {}\n",
      columns, rows, rounds);
  const double move_ms = median(lots_ms[0]);
  for (std::size_t op = 0; op < ops.size(); ++op) {
    const double at_few = median(few_ms[op]);
    const double at_lots = median(lots_ms[op]);
    fmt::print(
        "  {:<22} 10 items {:7.3f} ms, 10,000 items {:7.3f} ms: {:5.2f}x the move at 10,000{}, "
        "{:5.2f}x at 10\n",
        ops[op].name, at_few, at_lots, at_lots / move_ms, op == 0 ? "" : " (target <= 3)",
        at_lots / at_few);
    if (op != 0)
      bench_result(fmt::format("app: {} at 10,000 items / the move", ops[op].name),
                   fmt::format("{:.2f}x", at_lots / move_ms), "<= 3x", at_lots / move_ms <= 3);
  }

  // The full reload, with the summaries kept from the previous one as a running App has them.
  App& app = lots.app();
  std::vector<double> reload;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    vesk::tui::app::reload_items(app);
    reload.push_back(ms_since(start));
  }
  const double reload_ms = median(reload);
  const double python_ms = python_list_ms(lots.path());
  fmt::print("  full reload of {} items {:7.2f} ms\n", app.list.items().size(), reload_ms);
  if (python_ms > 0) {
    fmt::print(
        "  VeskDb.list_boards(0, 10000) {:7.2f} ms: the reload is {:.2f}x of it (target <= 0.5)\n",
        python_ms, reload_ms / python_ms);
    bench_result("app: full reload / VeskDb.list_boards",
                 fmt::format("{:.2f}x", reload_ms / python_ms), "<= 0.5x",
                 reload_ms / python_ms <= 0.5);
  } else {
    fmt::print("  VeskDb.list_boards not measured: the extension module did not run\n");
    bench_result("app: full reload / VeskDb.list_boards", "not measured", "<= 0.5x", false);
  }

  // Writing: one typed character at the end of a 2,000-line text.
  vesk::tui::app::BoardListRow draft;
  draft.id = app.list.items().front().id;
  std::string markdown;
  for (const auto& line : long_text(2000)) markdown += line + "\n";
  draft.content = vesk::content_utils::markdown_to_document_json(std::nullopt, markdown);
  app.load_item_into_editor(draft);
  app.enter_content_mode();
  app.edit_content_editor.move_cursor({1999, 1000});
  std::vector<double> key;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    vesk::tui::app::handle_key(app, KeyEvent::character(U'x'));
    key.push_back(ms_since(start));
  }
  fmt::print("  key press editing a 2,000-line text {:7.3f} ms (target under 5 ms), dirty {}\n",
             median(key), app.dirty);
  bench_result("app: key press editing a 2,000-line text", fmt::format("{:.3f} ms", median(key)),
               "< 5 ms", median(key) < 5);
  return 0;
}
