/*
 * Forwards the App's messaging calls to the shared IM service: each method hands its arguments
 * unchanged to the service method of the same name and returns what it returns.
 */
#include "vesk/tui/im_service_link.hpp"

namespace vesk::tui {

using welk_core::domain::RecordError;

std::expected<void, RecordError> ImServiceLink::record(welk_core::core::Transaction& transaction,
                                                       welk_core::domain::ChangeAction action,
                                                       const welk_core::entity::BoardData& row) {
  return service_->record(transaction, action, row);
}

void ImServiceLink::send_recorded() { service_->send_recorded(); }

}  // namespace vesk::tui
