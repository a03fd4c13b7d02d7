#pragma once

#include <string>
#include <utility>

namespace welk_core::im_core {

// The connection state that messaging announces to the terminal application.
struct ConnectionStatus {
  enum class Kind { Offline, Connecting, Online, Error, Stopping };

  Kind kind = Kind::Offline;
  std::string error;  // what went wrong; only with Kind::Error

  static ConnectionStatus offline() { return {Kind::Offline, {}}; }
  static ConnectionStatus connecting() { return {Kind::Connecting, {}}; }
  static ConnectionStatus online() { return {Kind::Online, {}}; }
  static ConnectionStatus failed(std::string text) { return {Kind::Error, std::move(text)}; }
  static ConnectionStatus stopping() { return {Kind::Stopping, {}}; }

  // "Offline", "Connecting...", "Online", "Error: {text}", "Stopping...".
  std::string to_string() const;

  bool operator==(const ConnectionStatus&) const = default;
};

}  // namespace welk_core::im_core
