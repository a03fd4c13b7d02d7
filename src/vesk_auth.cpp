/*
 * Defines the Python class VeskAuth, which logs in against an account server and reads or clears
 * the stored credential. Construction takes no arguments and fixes two things for the object's
 * life: the server URL and the credential file path under the home folder. The URL comes from
 * VESK_SERVER_URL when that is set and not empty. login opens the default database for each call
 * and goes through the API service, while the other methods only build a credential manager over
 * the saved path. Failures are logged and raised as RuntimeError.
 */
#include "src/vesk_auth.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/home_paths.hpp"
#include "src/py_user.hpp"
#include "src/python_log.hpp"
#include "welk_core/api/api_context.hpp"
#include "welk_core/api/credential_manager.hpp"
#include "welk_core/api/services/api_service.hpp"
#include "welk_core/core/db_core.hpp"

namespace vesk_module {
namespace {

namespace api = welk_core::api;
namespace core = welk_core::core;

// The account server. VESK_SERVER_URL, when set and not empty, replaces it for the
// objects created while it is set (a local server in tests).
constexpr std::string_view default_server_url = "https://api.vesk.example";

// Both fields are captured at construction, so later changes to the environment or home folder do
// not reach an existing object.
struct VeskAuthValue {
  std::string server_url;
  std::string credential_path;
};

VeskAuthValue& auth_of(PyObject* self) { return value_of<VeskAuthValue>(self); }

std::string server_url() {
  std::optional<std::string> url = environment_text("VESK_SERVER_URL");
  // A value that is empty or not valid UTF-8 counts as unset.
  return url && !url->empty() ? *url : std::string(default_server_url);
}

// A new manager is built on each call, over the path chosen at construction.
api::CredentialManager credential_store(PyObject* self) {
  return api::CredentialManager(auth_of(self).credential_path);
}

PyObject* vesk_auth_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    if (!bind_arguments({"VeskAuth.__new__()", {}}, args, kwargs, {})) return nullptr;
    auto credential_path = default_credential_path();
    // Without a home folder no object is created at all.
    if (!credential_path) return logged_runtime_error("VeskAuth()", credential_path.error());
    return make_instance(type, VeskAuthValue{server_url(), std::move(*credential_path)});
  });
}

PyObject* login(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"username", true}, {"password", true}};
    Arguments<2> given;
    if (!bind_arguments({"VeskAuth.login()", parameters}, args, kwargs, given)) return nullptr;
    // Arguments are bound before the instance check, so an argument error is reported first.
    if (!check_instance(self, vesk_auth_class())) return nullptr;
    const auto [username_arg, password_arg] = given.objects();
    std::string username;
    std::string password;
    if (!convert_text(username_arg, "username", username) ||
        !convert_text(password_arg, "password", password)) {
      return nullptr;
    }

    const VeskAuthValue& auth = auth_of(self);
    // An immediately invoked lambda lets each failing step return one error text, which is then
    // logged once under the call's name.
    auto row = [&]() -> std::expected<welk_core::entity::UserRow, std::string> {
      const auto database_path = default_database_path();
      if (!database_path) return std::unexpected(database_path.error());
      // The database is opened anew on every login; nothing is kept in the object between calls.
      auto database = core::open_database("sqlite:" + *database_path);
      if (!database) return std::unexpected(database.error().to_string());
      const api::ApiContext context =
          api::ApiContext::with_credentials(auth.server_url, *database, auth.credential_path);
      auto service = api::services::ApiService::create(context, *database, auth.credential_path);
      auto stored = service.login(username, password);
      if (!stored) return std::unexpected(stored.error().to_string());
      return std::move(*stored);
    }();
    if (!row) return logged_runtime_error("VeskAuth.login()", row.error());
    // Only the user name is logged; the password is not.
    python_log().info("Logged in as {}", username);
    // user_id is filled from user_addr, and a missing account becomes an empty string.
    return new_user(UserValue{
        .user_id = row->user_addr,
        .user_nick_name = row->user_nick_name,
        .user_acc = row->user_acc.value_or(""),
        .user_addr = row->user_addr,
    });
  });
}

PyObject* logout(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    if (!check_instance(self, vesk_auth_class())) return nullptr;
    auto cleared = credential_store(self).clear();
    if (!cleared) return logged_runtime_error("VeskAuth.logout()", cleared.error().to_string());
    python_log().info("Logged out");
    Py_RETURN_NONE;
  });
}

PyObject* is_logged_in(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    if (!check_instance(self, vesk_auth_class())) return nullptr;
    // No database is opened here; only the credential manager over the saved path is asked.
    const bool logged_in = credential_store(self).is_logged_in();
    return PyBool_FromLong(logged_in ? 1 : 0);
  });
}

PyObject* get_username(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    if (!check_instance(self, vesk_auth_class())) return nullptr;
    const std::optional<std::string> username = credential_store(self).username();
    // When no user name is stored, the result is None rather than an empty string.
    if (!username) Py_RETURN_NONE;
    return new_text(*username);
  });
}

PyMethodDef methods[] = {
    {"login", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(login)),
     METH_VARARGS | METH_KEYWORDS,
     "login($self, username, password)\n--\n\n"
     "Login with username and password\n\n"
     "# Arguments\n"
     "* `username` - Username\n"
     "* `password` - Password"},
    {"logout", logout, METH_NOARGS, "logout($self)\n--\n\nLogout current user"},
    {"is_logged_in", is_logged_in, METH_NOARGS,
     "is_logged_in($self)\n--\n\nCheck if user is logged in"},
    {"get_username", get_username, METH_NOARGS,
     "get_username($self)\n--\n\nGet current username if logged in"},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(vesk_auth_new)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

}  // namespace

// Kept in a function static; a failed creation leaves it null for a retry on the next call.
PyTypeObject* vesk_auth_class() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) {
    type = create_class({"builtins.VeskAuth", "Vesk authentication manager", "()",
                         sizeof(Instance<VeskAuthValue>), dealloc_instance<VeskAuthValue>, slots});
  }
  return type;
}

}  // namespace vesk_module
