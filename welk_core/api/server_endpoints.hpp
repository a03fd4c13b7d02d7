#pragma once

#include <string>
#include <string_view>

namespace welk_core::api {

// The API base derived from one server string.
struct ServerEndpoints {
  std::string api_base_url;  // never ends in "/"
  bool use_api_v2 = true;

  // A host without a scheme (leading "http://" or "https://" are dropped); always https.
  static ServerEndpoints from_host(std::string_view host);
  // A URL beginning "http://" or "https://"; kept as given apart from trailing "/".
  static ServerEndpoints from_url(std::string_view url);
  // from_url when the string begins with a lower-case "http://" or "https://", else from_host.
  static ServerEndpoints from_server(std::string_view server);
};

}  // namespace welk_core::api
