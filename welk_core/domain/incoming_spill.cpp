#include "welk_core/domain/incoming_spill.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/private_files.hpp"

namespace welk_core::domain {

namespace {

std::vector<im_core::ZavikMessage> parse(const std::string& content) {
  const auto json = nlohmann::json::parse(content);
  std::vector<im_core::ZavikMessage> messages;
  for (const auto& m : json.at("messages")) {
    messages.push_back({m.at("id").get<std::string>(), m.at("fromName").get<std::string>(),
                        m.at("text").get<std::string>(), m.at("package").get<std::string>()});
  }
  return messages;
}

}  // namespace

std::filesystem::path incoming_spill_path(const std::string& board_path) {
  return board_path + ".incoming";
}

std::vector<im_core::ZavikMessage> read_incoming_spill(const std::filesystem::path& path) {
  if (!util::file_status_readable(path)) return {};
  auto content = util::read_whole_file(path);
  if (content) {
    try {
      return parse(*content);
    } catch (const nlohmann::json::exception& error) {
      im_service_log().error("Kept board sync messages in {} cannot be read: {}", path.string(),
                             error.what());
    }
  } else {
    im_service_log().error("Kept board sync messages in {} cannot be read: {}", path.string(),
                           content.error().message());
  }
  std::error_code moved;
  std::filesystem::rename(path, path.string() + ".unreadable", moved);
  return {};
}

void write_incoming_spill(const std::filesystem::path& path,
                          const std::vector<im_core::ZavikMessage>& messages) {
  if (messages.empty()) {
    std::error_code removed;
    std::filesystem::remove(path, removed);
    if (removed) {
      im_service_log().error("Failed to remove {}: {}", path.string(), removed.message());
    }
    return;
  }
  auto list = nlohmann::json::array();
  for (const auto& m : messages) {
    list.push_back(
        {{"id", m.id}, {"fromName", m.from_name}, {"text", m.text}, {"package", m.package}});
  }
  const nlohmann::json json = {{"messages", std::move(list)}};
  const auto written = util::write_file_atomically(
      path, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      util::private_file_mode);
  if (!written) {
    im_service_log().error("Failed to keep {} board sync messages in {}: {}", messages.size(),
                           path.string(), written.error().message());
    return;
  }
  im_service_log().warn("Kept {} board sync messages the board did not take in {}", messages.size(),
                        path.string());
}

}  // namespace welk_core::domain
