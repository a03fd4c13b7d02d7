#pragma once

#include <string>
#include <utility>

namespace welk_core::im_core {

// The connection state that messaging announces to the terminal application.
struct ConnectionStatus {
  // Elsewhere: another run on this home holds the device's connection; this one's changes go out
  // through it.
  enum class Kind { Offline, Connecting, Online, Error, Stopping, Elsewhere };

  Kind kind = Kind::Offline;
  std::string error;  // what went wrong; only with Kind::Error

  static ConnectionStatus offline() { return {Kind::Offline, {}}; }
  static ConnectionStatus connecting() { return {Kind::Connecting, {}}; }
  static ConnectionStatus online() { return {Kind::Online, {}}; }
  static ConnectionStatus failed(std::string text) { return {Kind::Error, std::move(text)}; }
  static ConnectionStatus stopping() { return {Kind::Stopping, {}}; }
  static ConnectionStatus elsewhere() { return {Kind::Elsewhere, {}}; }

  // "Offline", "Connecting...", "Online", "Error: {text}", "Stopping...",
  // "Synced by another vesk run".
  std::string to_string() const;

  bool operator==(const ConnectionStatus&) const = default;
};

}  // namespace welk_core::im_core
