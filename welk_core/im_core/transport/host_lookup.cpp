/*
 * Resolves a host on a thread of its own, handing the result back through state shared by the
 * object and the thread. The thread stores the result under the mutex and then calls `done`.
 * `result()` copies the result under the same mutex. The destructor joins the thread once a result
 * is there and detaches it otherwise; the thread's own copy of the shared pointer keeps the state
 * alive after the object is gone.
 */
#include "welk_core/im_core/transport/host_lookup.hpp"

#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

namespace welk_core::im_core::transport {

// Shared by the lookup object and its thread; `result` stays empty until the thread stores the
// resolver's answer.
struct HostLookup::State {
  std::mutex mutex;
  std::optional<std::expected<std::string, ImError>> result;
  std::thread thread;
};

// Only the first entry getaddrinfo returns is used. AF_UNSPEC lets it be IPv4 or IPv6, and
// NI_NUMERICHOST writes it as digits rather than a name.
std::expected<std::string, ImError> resolve_host(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    return std::unexpected(
        ImError(fmt::format("cannot resolve '{}': {}", host, ::gai_strerror(rc))));
  }
  char text[NI_MAXHOST] = {};
  const int rc = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                               NI_NUMERICHOST);
  ::freeaddrinfo(found);
  if (rc != 0) {
    return std::unexpected(
        ImError(fmt::format("cannot resolve '{}': {}", host, ::gai_strerror(rc))));
  }
  return std::string(text);
}

HostLookup::HostLookup(ResolveHost resolve, std::string host, std::function<void()> done)
    : state_(std::make_shared<State>()) {
  // The thread member is assigned under the mutex that the destructor takes before joining or
  // detaching it.
  std::lock_guard lock(state_->mutex);
  // The lambda holds its own copy of the shared state, so a detached thread still has it after the
  // HostLookup is destroyed.
  state_->thread = std::thread([state = state_, resolve = std::move(resolve),
                                host = std::move(host), done = std::move(done)] {
    auto address = resolve(host);
    {
      std::lock_guard lock(state->mutex);
      state->result = std::move(address);
    }
    // Called after the lock is released, so `done` may call result() without blocking on the same
    // mutex.
    done();
  });
}

HostLookup::~HostLookup() {
  std::lock_guard lock(state_->mutex);
  // A finished lookup is joined; one still in the resolver may take as long as it likes.
  if (state_->result) {
    state_->thread.join();
  } else {
    state_->thread.detach();
  }
}

// Returns a copy taken under the lock, so it may be called from any thread while the lookup runs.
std::optional<std::expected<std::string, ImError>> HostLookup::result() const {
  std::lock_guard lock(state_->mutex);
  return state_->result;
}

}  // namespace welk_core::im_core::transport
