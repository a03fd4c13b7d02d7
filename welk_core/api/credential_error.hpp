/*
 * A plain value that pairs a kind with free text: the static makers build each kind, to_string
 * adds the kind's label, and equality compares both kind and text, which the tests rely on.
 */
#pragma once

#include <string>

namespace welk_core::api {

// The error of every credential store operation.
struct CredentialError {
  enum class Kind { Encryption, Serialization, Io };

  Kind kind;
  std::string text;

  static CredentialError encryption(std::string text) {
    return {Kind::Encryption, std::move(text)};
  }
  static CredentialError serialization(std::string text) {
    return {Kind::Serialization, std::move(text)};
  }
  static CredentialError io(std::string text) { return {Kind::Io, std::move(text)}; }

  std::string to_string() const;
  bool operator==(const CredentialError&) const = default;
};

}  // namespace welk_core::api
