/*
 * Gathers, for a test, the messages one named logger emits while a LogCapture lives. The
 * constructor adds a private Sink to the logger's sinks and the destructor erases it again.
 * lines() copies, under the sink's own mutex, what the sink has gathered so far. Each line is the
 * level's name, a space and the bare message, with no pattern formatting.
 */
#pragma once

// Test support: the lines one component logs while the capture lives, as "LEVEL text"
// ("INFO Starting IM service..."), in order.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "welk_core/util/log.hpp"

namespace welk_core::util {

class LogCapture {
 public:
  explicit LogCapture(const std::string& target)
      : logger_(logger(target)), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { std::erase(logger_->sinks(), sink_); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // base_sink holds its own mutex while it calls sink_it_, but lines() reads from outside that
    // lock, so the vector needs this second one.
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;

    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::string line = level_name(msg.level);
      line += ' ';
      line.append(msg.payload.data(), msg.payload.size());
      std::lock_guard lock(lines_mutex);
      lines.push_back(std::move(line));
    }
    void flush_() override {}

    static std::string level_name(spdlog::level::level_enum level) {
      switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARN";
        // err, critical and off all land here and print as ERROR.
        default: return "ERROR";
      }
    }
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace welk_core::util
