#pragma once

// Captures what the IM service logger writes while an instance lives.

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "welk_core/domain/im_service_log.hpp"

namespace welk_core::domain::testing {

class CapturedImServiceLog {
 public:
  CapturedImServiceLog() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    sink_->set_pattern("%l %v");
    im_service_log().sinks().push_back(sink_);
  }
  ~CapturedImServiceLog() { std::erase(im_service_log().sinks(), sink_); }
  CapturedImServiceLog(const CapturedImServiceLog&) = delete;
  CapturedImServiceLog& operator=(const CapturedImServiceLog&) = delete;

  // Every line so far as "level text": "info Deleted board: b1", "warning ...".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace welk_core::domain::testing
