#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "welk_core/im_core/im_error.hpp"

namespace welk_core::im_core::transport {

// Turns a broker host name into a numeric address. The system resolver may stall for many
// seconds; it is only ever called on a lookup's own thread.
using ResolveHost = std::function<std::expected<std::string, ImError>(const std::string& host)>;

// The system resolver: the first address of the host, written numerically.
std::expected<std::string, ImError> resolve_host(const std::string& host);

// One lookup on a thread of its own, so that neither the event loop nor a quit ever waits on the
// resolver. Dropping a lookup that is still running leaves its thread to end by itself: the
// thread owns everything it touches.
class HostLookup {
 public:
  // `done` is called on the lookup's thread once the result is there.
  HostLookup(ResolveHost resolve, std::string host, std::function<void()> done);
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;
  ~HostLookup();

  // The result once the lookup has ended; nothing before.
  std::optional<std::expected<std::string, ImError>> result() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace welk_core::im_core::transport
