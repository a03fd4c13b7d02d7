// The configuration readers: "config.toml" and the older JSON settings file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "vesk/config/config.hpp"

using vesk::config::Config;
using vesk::config::LegacyConfig;

namespace {

// A configuration the program holds is saved, and the saved file loads as the same one; saving
// that again gives the same file.
void check_saves_and_loads(const Config& config) {
  const auto saved = Config::to_toml_string(config);
  FUZZ_CHECK(saved.has_value());
  const auto loaded = Config::from_toml_str(*saved);
  FUZZ_CHECK(loaded.has_value() && *loaded == config);
  const auto saved_again = Config::to_toml_string(*loaded);
  FUZZ_CHECK(saved_again.has_value() && *saved_again == *saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto config = Config::from_toml_str(text)) check_saves_and_loads(*config);
  // The older file is migrated to the TOML one.
  if (const auto legacy = LegacyConfig::from_json_str(text))
    check_saves_and_loads(Config::from_legacy(*legacy));
  return 0;
}
