/*
 * Turns one server string into an API base URL with no trailing slash. A host without a scheme
 * gets https, and a full URL keeps its own scheme. from_server picks between the two builders with
 * a case-sensitive prefix check.
 */
#include "welk_core/api/server_endpoints.hpp"

namespace welk_core::api {

namespace {

std::string_view without_trailing_slashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

std::string_view without_leading(std::string_view s, std::string_view prefix) {
  while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

}  // namespace

ServerEndpoints ServerEndpoints::from_host(std::string_view host) {
  host = without_leading(host, "http://");
  host = without_leading(host, "https://");
  return {"https://" + std::string(without_trailing_slashes(host)), true};
}

ServerEndpoints ServerEndpoints::from_url(std::string_view url) {
  return {std::string(without_trailing_slashes(url)), true};
}

ServerEndpoints ServerEndpoints::from_server(std::string_view server) {
  if (server.starts_with("http://") || server.starts_with("https://")) return from_url(server);
  return from_host(server);
}

}  // namespace welk_core::api
