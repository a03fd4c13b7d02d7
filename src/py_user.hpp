#pragma once

// `PyUser`: the user that a login returns, read-only.

#include "src/binding.hpp"

#include <string>

namespace vesk_module {

struct UserValue {
  std::string user_id;
  std::string user_nick_name;
  std::string user_acc;
  std::string user_addr;
};

PyTypeObject* user_class();

PyObject* new_user(UserValue value);

}  // namespace vesk_module
