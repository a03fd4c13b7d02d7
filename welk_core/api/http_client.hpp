#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace welk_core::api {

// Replies of the account server are a few hundred bytes; anything far larger is refused rather
// than held in memory.
inline constexpr std::size_t max_reply_body_bytes = 4 << 20;

struct HttpFailure {
  // Whether a reply had arrived whose body could not be read whole (the connection ended or
  // failed mid-body). A body refused for its size is not such a reply: that request failed.
  bool body_unreadable = false;
  std::string text;
};

// A blocking HTTP client on libcurl. Each request uses its own easy handle, so one client
// may be used from several threads at once.
class HttpClient {
 public:
  // `timeout_secs` bounds each whole request; there is no separate connect time-out.
  explicit HttpClient(std::uint64_t timeout_secs) : timeout_secs_(timeout_secs) {}

  // POST `body` with the given header lines ("Name: value"). The reply body, raw bytes read
  // whole, whatever the status; a body past max_reply_body_bytes fails the request once the
  // bound is reached.
  std::expected<std::string, HttpFailure> post(const std::string& url, std::string_view body,
                                               const std::vector<std::string>& headers) const;

 private:
  std::uint64_t timeout_secs_;
};

}  // namespace welk_core::api
