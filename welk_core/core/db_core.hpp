#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/core/core_error.hpp"
#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"

namespace welk_core::core {

// The engine's version text, or nullopt when the query yields no row.
using EngineVersionReader =
    std::function<std::expected<std::optional<std::string>, DatabaseError>(const DatabaseHandle&)>;

// "SELECT sqlite_version()" on the handle's connection.
std::expected<std::optional<std::string>, DatabaseError> read_engine_version(
    const DatabaseHandle& handle);

// Accepts SQLite 3.35 and later (RETURNING is needed by every write of the store).
std::expected<void, DatabaseError> check_engine_version(const std::optional<std::string>& version);

// Opens the board database of the URL "sqlite:{path}": creates the missing directories and an
// empty file, connects to exactly that file, checks the engine version, and synchronises the
// schema of every registered table. Any failure is DatabaseInitialization with its cause's text.
std::expected<DatabaseHandle, CoreError> open_database(
    std::string_view url, const EngineVersionReader& engine_version = read_engine_version);

}  // namespace welk_core::core
