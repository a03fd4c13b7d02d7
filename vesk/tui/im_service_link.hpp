#pragma once

// The application's way to messaging, served by the run's IM service.

#include <memory>

#include "vesk/tui/app/im_link.hpp"
#include "welk_core/domain/im_service.hpp"

namespace vesk::tui {

class ImServiceLink final : public app::ImLink {
 public:
  explicit ImServiceLink(std::shared_ptr<welk_core::domain::ImService> service)
      : service_(std::move(service)) {}

  std::expected<void, welk_core::domain::RecordError> record(
      welk_core::core::Transaction& transaction, welk_core::domain::ChangeAction action,
      const welk_core::entity::BoardData& row) override;
  void send_recorded() override;

 private:
  std::shared_ptr<welk_core::domain::ImService> service_;
};

}  // namespace vesk::tui
