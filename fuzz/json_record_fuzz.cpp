// The JSON record reader on a stored credential and on a server reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.hpp"
#include "welk_core/api/api_response.hpp"
#include "welk_core/api/credential_data.hpp"

using namespace welk_core::api;

namespace {

// Whether `text` is JSON. The library refuses numbers beyond a double as well; the reader skips an
// undeclared member without converting its numbers, so those stay acceptable.
bool is_json(std::string_view text) {
  try {
    return !nlohmann::json::parse(text).is_discarded();
  } catch (const nlohmann::json::out_of_range&) {
    return true;
  } catch (const nlohmann::json::parse_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (parse_api_response(text)) {
    // The reader is stricter than JSON (duplicate fields, nesting), never looser.
    FUZZ_CHECK(is_json(text));
  }

  const auto credential = credential_from_json(text);
  if (!credential) return 0;
  FUZZ_CHECK(is_json(text));
  // What the reader takes, the writer writes, and that reads back as the same login.
  const auto written = credential_to_json(*credential);
  FUZZ_CHECK(written.has_value());
  const auto again = credential_from_json(*written);
  FUZZ_CHECK(again.has_value() && *again == *credential);
  const auto written_again = credential_to_json(*again);
  FUZZ_CHECK(written_again.has_value() && *written_again == *written);
  return 0;
}
