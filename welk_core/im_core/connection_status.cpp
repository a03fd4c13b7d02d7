/*
 * Maps each status kind to its display text; only Error appends its own text, after "Error: ".
 */
#include "welk_core/im_core/connection_status.hpp"

namespace welk_core::im_core {

std::string ConnectionStatus::to_string() const {
  switch (kind) {
    case Kind::Offline: return "Offline";
    case Kind::Connecting: return "Connecting...";
    case Kind::Online: return "Online";
    case Kind::Error: return "Error: " + error;
    case Kind::Stopping: return "Stopping...";
    case Kind::Elsewhere: return "Synced by another vesk run";
  }
  // Reached only for a value outside the enumerators, giving an empty string.
  return {};
}

}  // namespace welk_core::im_core
