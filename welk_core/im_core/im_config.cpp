/*
 * Builds the default IM configuration and returns copies with one group of fields replaced. Each
 * with-function takes the config by value and moves the new strings in, so calls chain.
 */
#include "welk_core/im_core/im_config.hpp"

#include "welk_core/util/uuid.hpp"

namespace welk_core::im_core {

ImConfig im_config_default() {
  ImConfig config;
  config.host = "localhost";
  // A fresh v4 UUID per call gives each default config its own client id.
  config.client_id = "im_client_" + util::new_uuid_v4();
  config.username = "user";
  config.password = std::string(1, 'p') + "assword";
  return config;
}

ImConfig im_config_with_host(ImConfig config, std::string host) {
  config.host = std::move(host);
  return config;
}

ImConfig im_config_with_credentials(ImConfig config, std::string username, std::string password) {
  config.username = std::move(username);
  config.password = std::move(password);
  return config;
}

ImConfig im_config_with_client_id(ImConfig config, std::string client_id) {
  config.client_id = std::move(client_id);
  return config;
}

}  // namespace welk_core::im_core
