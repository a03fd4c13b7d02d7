#pragma once

#include <string_view>

namespace welk_core::im_core {

// Where the event loop's "MQTT Error: {}" lines go: standard error, or the log (target
// "welk_core::im_core::event_loop", ERROR) while a full-screen terminal run holds the screen.
void set_connection_errors_to_log(bool to_log);

void report_connection_error(std::string_view text);

}  // namespace welk_core::im_core
