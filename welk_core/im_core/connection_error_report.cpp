/*
 * Sends each connection error line either to standard error or to the event-loop log at ERROR,
 * chosen by an atomic switch that one thread may set while another reports.
 */
#include "welk_core/im_core/connection_error_report.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>

#include "welk_core/util/log.hpp"

namespace welk_core::im_core {

namespace {
std::atomic<bool> errors_to_log{false};
}

void set_connection_errors_to_log(bool to_log) { errors_to_log = to_log; }

void report_connection_error(std::string_view text) {
  if (errors_to_log) {
    util::logger("welk_core::im_core::event_loop")->error("MQTT Error: {}", text);
  } else {
    fmt::print(stderr, "MQTT Error: {}\n", text);
  }
}

}  // namespace welk_core::im_core
