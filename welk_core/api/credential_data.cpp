/*
 * Maps CredentialData to and from JSON. Writing builds an ordered nlohmann object, so keys come
 * out in field order. Reading goes through util::parse_json, driven by the field table below, and
 * any failure is rewrapped as a Serialization error.
 */
#include "welk_core/api/credential_data.hpp"

#include "welk_core/util/json_reader.hpp"

#include <nlohmann/json.hpp>

namespace welk_core::util {

template <>
struct JsonRecord<api::CredentialData> {
  static constexpr std::string_view name = "CredentialData";
  // The tuple order is the field order, and the array form of a record must follow it.
  static constexpr auto fields =
      std::tuple{json_field("username", &api::CredentialData::username),
                 json_field("password", &api::CredentialData::password),
                 json_field("token", &api::CredentialData::token),
                 json_field("created_at", &api::CredentialData::created_at),
                 json_field("expires_at", &api::CredentialData::expires_at)};
};

}  // namespace welk_core::util

namespace welk_core::api {

std::expected<std::string, CredentialError> credential_to_json(const CredentialData& credential) {
  nlohmann::ordered_json json;
  json["username"] = credential.username;
  json["password"] = credential.password;
  json["token"] = credential.token;
  json["created_at"] = credential.created_at;
  json["expires_at"] =
      credential.expires_at ? nlohmann::ordered_json(*credential.expires_at) : nullptr;
  // Strings are only checked when dumped, so an invalid byte sequence in the user name, password
  // or token surfaces here as a Serialization error.
  try {
    return json.dump();
  } catch (const nlohmann::json::exception& e) {  // a text that is not UTF-8
    return std::unexpected(CredentialError::serialization(e.what()));
  }
}

std::expected<CredentialData, CredentialError> credential_from_json(std::string_view text) {
  auto credential = util::parse_json<CredentialData>(text);
  if (!credential)
    return std::unexpected(CredentialError::serialization(credential.error().to_string()));
  return std::move(*credential);
}

}  // namespace welk_core::api
