/*
 * Joins the error's own text and each cause's text, outermost first, with ": " between them.
 */
#include "welk_core/im_core/im_error.hpp"

namespace welk_core::im_core {

std::string ImError::chain() const {
  std::string out = text;
  for (const ImError* next = cause.get(); next != nullptr; next = next->cause.get()) {
    out += ": ";
    out += next->text;
  }
  return out;
}

}  // namespace welk_core::im_core
