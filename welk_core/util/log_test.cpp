/*
 * Tests the file log. log_to_file opens or reopens a file at a level for every logger, including
 * loggers made before it. current_log_file reports what is set, and stop_log_file ends it.
 * Rotation keeps each file within one mebibyte with three older ones, and
 * log_level_from_environment reads VESK_LOG. The fixture stops the file log in its destructor so
 * that no test leaves it open for the next.
 */
#include "welk_core/util/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::util {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  ~LogFileTest() override { stop_log_file(); }
  TempDir dir;
};

TEST_F(LogFileTest, EveryLoggerWritesItsLinesOfTheLevelAndAbove) {
  const auto early = logger("log_test::early");  // made before the file: writes to it too
  // "new folder" does not exist yet, so log_to_file must make the missing folder itself.
  const auto path = dir.path() / "new folder" / "vesk.log";
  ASSERT_TRUE(log_to_file(path, spdlog::level::warn));
  EXPECT_EQ(current_log_file(), (LogFile{path, spdlog::level::warn}));
  early->info("not this");
  early->warn("refused by the broker");
  logger("log_test::late")->error("bad message");
  std::string text = read(path);
  EXPECT_EQ(text.find("not this"), std::string::npos);
  EXPECT_NE(text.find("[log_test::early] [warning] refused by the broker"), std::string::npos);
  EXPECT_NE(text.find("[log_test::late] [error] bad message"), std::string::npos);

  ASSERT_TRUE(log_to_file(path, spdlog::level::debug));  // same file, level raised
  early->debug("now this");
  EXPECT_EQ(current_log_file(), (LogFile{path, spdlog::level::debug}));
  stop_log_file();
  EXPECT_EQ(current_log_file(), std::nullopt);
  // After the stop nothing reaches the file, not even an error from a logger that wrote to it
  // before.
  early->error("after the stop");
  text = read(path);
  EXPECT_NE(text.find("refused by the broker"), std::string::npos);
  EXPECT_NE(text.find("now this"), std::string::npos);
  EXPECT_EQ(text.find("after the stop"), std::string::npos);
}

TEST_F(LogFileTest, RotatesAtOneMebibyteKeepingThreeOlderFiles) {
  const auto path = dir.path() / "vesk.log";
  ASSERT_TRUE(log_to_file(path, spdlog::level::info));
  const auto log = logger("log_test::rotation");
  const std::string line(1000, 'x');
  // 5,500 lines of 1000 characters, plus each line's prefix, come to over 5.2 MiB. That is more
  // than four 1 MiB files hold, so the oldest must have been dropped for vesk.4.log to be missing.
  for (int i = 0; i < 5 * 1100; ++i) log->info(line);
  stop_log_file();
  for (const char* name : {"vesk.log", "vesk.1.log", "vesk.2.log", "vesk.3.log"}) {
    ASSERT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_LE(std::filesystem::file_size(dir.path() / name), 1024U * 1024U) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "vesk.4.log"));
}

TEST_F(LogFileTest, AFileThatCannotBeMadeSaysWhy) {
  // A plain file stands where a folder is needed, so the log file cannot be made, and the error
  // must name it.
  std::ofstream(dir.path() / "plain file") << "x";
  const auto made = log_to_file(dir.path() / "plain file" / "vesk.log", spdlog::level::warn);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("vesk.log"), std::string::npos) << made.error();
}

TEST(LogLevel, VeskLogNamesTheLevel) {
  const struct {
    std::optional<std::string> value;
    std::optional<spdlog::level::level_enum> level;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"info", spdlog::level::info},
      {"debug", spdlog::level::debug},
      {"trace", spdlog::level::trace},
      {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},
      {"", std::nullopt},
      {"INFO", std::nullopt},
      {"verbose", std::nullopt},
  };
  // Case matters and an empty value names no level: only the exact lower-case names listed map to
  // one.
  for (const auto& c : cases) {
    ScopedEnv env("VESK_LOG", c.value);
    EXPECT_EQ(log_level_from_environment(), c.level) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace welk_core::util
