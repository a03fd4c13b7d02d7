#pragma once

// `VeskAuth`: the user's account from Python. The login state lives in the credential
// file, not in the object; a login also writes the user's row into the default database.

#include "src/binding.hpp"

namespace vesk_module {

PyTypeObject* vesk_auth_class();

}  // namespace vesk_module
