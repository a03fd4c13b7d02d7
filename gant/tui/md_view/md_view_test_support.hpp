#pragma once

// Shared set-up of the Markdown view tests: a private HOME (the highlighting library reads user
// grammars from it), a captured log of the view's target, and readable dumps of styled lines.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "gant/tui/md_view/md_log.hpp"
#include "gant/tui/styled_text.hpp"
#include "gant/tui/tui_test_support.hpp"

namespace gant::tui::md_view {

inline std::vector<std::string> dump_lines(const std::vector<StyledLine>& lines) {
  std::vector<std::string> out;
  for (const StyledLine& line : lines) out.push_back(dump_line(line));
  return out;
}

inline std::vector<std::string> dump(const StyledText& text) { return dump_lines(text.lines); }

using Rgb = std::tuple<int, int, int>;

// The colours of base16-ocean.dark, the code-highlighting theme.
inline const std::set<Rgb>& ocean_palette() {
  static const std::set<Rgb> palette = {
      {0x2b, 0x30, 0x3b}, {0x34, 0x3d, 0x46}, {0x4f, 0x5b, 0x66}, {0x65, 0x73, 0x7e},
      {0xa7, 0xad, 0xba}, {0xc0, 0xc5, 0xce}, {0xdf, 0xe1, 0xe8}, {0xef, 0xf1, 0xf5},
      {0xbf, 0x61, 0x6a}, {0xd0, 0x87, 0x70}, {0xeb, 0xcb, 0x8b}, {0xa3, 0xbe, 0x8c},
      {0x96, 0xb5, 0xb4}, {0x8f, 0xa1, 0xb3}, {0xb4, 0x8e, 0xad}, {0xab, 0x79, 0x67},
  };
  return palette;
}

// A style that is nothing but a foreground colour of the theme.
inline bool is_theme_colour(const TextStyle& style) {
  return style.fg && style.fg->kind == TermColor::Rgb && style == TextStyle{.fg = style.fg} &&
         ocean_palette().contains(Rgb{style.fg->r, style.fg->g, style.fg->b});
}

// As dump, but each run of spans drawn in theme colours shows as one "text{theme}": how the
// installed grammar cuts a line into pieces is its own affair.
inline std::vector<std::string> dump_themed(const StyledText& text) {
  std::vector<std::string> out;
  for (const StyledLine& line : text.lines) {
    std::vector<std::pair<std::string, std::string>> pieces;  // text, style
    for (const StyledSpan& span : line.spans) {
      const std::string style = is_theme_colour(span.style) ? "theme" : debug_string(span.style);
      if (!pieces.empty() && style == "theme" && pieces.back().second == "theme") {
        pieces.back().first += span.content;
      } else {
        pieces.emplace_back(span.content, style);
      }
    }
    std::string dumped = "{" + debug_string(line.style) + "}:";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      dumped += (i == 0 ? " " : "|") + pieces[i].first + "{" + pieces[i].second + "}";
    }
    out.push_back(std::move(dumped));
  }
  return out;
}

// Sets an environment variable while it lives, then puts back what was there.
class ScopedEnvVar {
 public:
  ScopedEnvVar(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;
  ~ScopedEnvVar() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class MdViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("md_view_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
    home_env_.emplace("HOME", home_.string());
    data_home_env_.emplace("XDG_DATA_HOME", (home_ / ".local/share").string());
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink_->set_pattern("%l %v");
    md_log().sinks().push_back(sink_);
  }

  void TearDown() override {
    auto& sinks = md_log().sinks();
    std::erase(sinks, sink_);
    data_home_env_.reset();
    home_env_.reset();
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
  std::optional<ScopedEnvVar> home_env_;
  std::optional<ScopedEnvVar> data_home_env_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace gant::tui::md_view
