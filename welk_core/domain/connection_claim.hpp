#pragma once

// Which run on a home holds the device's broker connection. The broker knows a device by its
// client id, and two connections with one id take the session from each other for ever, so only
// the run that holds the claim connects. The claim is an exclusive lock on a file beside the
// device id; the system drops it when its holder ends, however it ends.

#include <expected>
#include <filesystem>
#include <string>

namespace welk_core::domain {

class ConnectionClaim {
 public:
  // Opens the file, creating it when missing; claims nothing yet. Fails with the system's reason.
  static std::expected<ConnectionClaim, std::string> open(const std::filesystem::path& file);
  ConnectionClaim(ConnectionClaim&& other) noexcept;
  ConnectionClaim& operator=(ConnectionClaim&&) = delete;
  ConnectionClaim(const ConnectionClaim&) = delete;
  // Lets the claim go.
  ~ConnectionClaim();

  // True when this run holds the claim: taken now, or before. Never waits for another run.
  bool try_take();

 private:
  explicit ConnectionClaim(int fd) : fd_(fd) {}
  int fd_;
  bool held_ = false;
};

}  // namespace welk_core::domain
