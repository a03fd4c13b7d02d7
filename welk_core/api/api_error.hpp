/*
 * Defines the one error type of API calls: a kind plus either a text or an HTTP status. There is
 * one named constructor per kind, and each leaves the unused field empty or zero, so the defaulted
 * equality compares only what the kind uses.
 */
#pragma once

#include <cstdint>
#include <string>

namespace welk_core::api {

// The error of every API operation.
struct ApiError {
  enum class Kind { Request, Http, Parse, Unauthorized };

  Kind kind;
  std::string text;          // Request, Parse
  std::uint16_t status = 0;  // Http

  static ApiError request(std::string text) { return {Kind::Request, std::move(text), 0}; }
  static ApiError http(std::uint16_t status) { return {Kind::Http, {}, status}; }
  static ApiError parse(std::string text) { return {Kind::Parse, std::move(text), 0}; }
  static ApiError unauthorized() { return {Kind::Unauthorized, {}, 0}; }

  std::string to_string() const;
  bool operator==(const ApiError&) const = default;
};

}  // namespace welk_core::api
