#pragma once

// Shared set-up of the Markdown view tests: a private HOME (the highlighting library reads user
// grammars from it), a captured log of the view's target, and readable dumps of styled lines.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "gant/tui/md_view/md_log.hpp"
#include "gant/tui/styled_text.hpp"

namespace gant::tui::md_view {

// "{line style}: text{style}|text{style}".
inline std::string dump_line(const StyledLine& line) {
  std::string out = "{" + debug_string(line.style) + "}:";
  for (std::size_t i = 0; i < line.spans.size(); ++i) {
    out += i == 0 ? " " : "|";
    out += line.spans[i].content + "{" + debug_string(line.spans[i].style) + "}";
  }
  return out;
}

inline std::vector<std::string> dump_lines(const std::vector<StyledLine>& lines) {
  std::vector<std::string> out;
  for (const StyledLine& line : lines) out.push_back(dump_line(line));
  return out;
}

inline std::vector<std::string> dump(const StyledText& text) { return dump_lines(text.lines); }

class MdViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("md_view_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink_->set_pattern("%l %v");
    md_log().sinks().push_back(sink_);
  }

  void TearDown() override {
    auto& sinks = md_log().sinks();
    std::erase(sinks, sink_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // The captured log lines of the given level ("warning", "debug").
  std::vector<std::string> logged(const std::string& level) const {
    std::vector<std::string> out;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(level + " ", 0) == 0) out.push_back(line.substr(level.size() + 1));
    }
    return out;
  }

  std::filesystem::path home_;

 private:
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace gant::tui::md_view
