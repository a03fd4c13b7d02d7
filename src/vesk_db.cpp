/*
 * The Python `VeskDb` type, whose instances each hold one open database handle for their whole
 * life. `__new__` opens the handle from `db_path`, or from the default database path when none is
 * given. Every method binds its arguments by name, checks that `self` is a `VeskDb`, converts
 * texts and enumeration codes, and then calls either the store's row services (reads) or a
 * `ChangeWriter` (creates, updates, deletes). Rows come back as board data objects, and store
 * failures become logged runtime errors. Searching and statistics read every row and filter or
 * count in memory.
 */
#include "src/vesk_db.hpp"

#include "src/home_paths.hpp"
#include "src/py_board_data.hpp"
#include "src/py_enums.hpp"
#include "src/python_log.hpp"
#include "src/stats_scan.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/domain/change_writer.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/entity/board_data_status.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/board_list_rows.hpp"
#include "welk_core/util/lower_case.hpp"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk_module {
namespace {

namespace core = welk_core::core;
namespace domain = welk_core::domain;
namespace entity = welk_core::entity;
namespace services = welk_core::services::board_data_services;
using welk_core::services::BoardListRow;

// The per-instance state: `vesk_db_new` opens the handle once, and each method reaches it through
// `db_of`.
struct VeskDbValue {
  core::DatabaseHandle handle;
};

// Callers run `check_instance` against `vesk_db_class()` before this, so `self` is known to hold a
// `VeskDbValue`.
VeskDbValue& db_of(PyObject* self) { return value_of<VeskDbValue>(self); }

// --- Pure translations -----------------------------------------------------------------

services::BoardSortField sort_field_from(std::string_view text) {
  // Any text that matches none of the three names, "updated_at" included, sorts by UpdatedAt, so a
  // misspelled `sort_by` such as "name" is accepted rather than refused.
  if (text == "id") return services::BoardSortField::Id;
  if (text == "created_at") return services::BoardSortField::CreatedAt;
  if (text == "title") return services::BoardSortField::Title;
  return services::BoardSortField::UpdatedAt;
}

services::SortOrder sort_order_from(std::string_view text) {
  // Only the exact text "asc" sorts ascending; "ASC", "up" or an empty text all sort descending.
  return text == "asc" ? services::SortOrder::Asc : services::SortOrder::Desc;
}

// The largest page size the store can express: page 0 of it holds every item.
constexpr std::uint64_t every_row = std::numeric_limits<std::int64_t>::max();

// A stored type name as Python reads it: unknown names are Other.
entity::BoardDataType type_of_row(const entity::BoardData& row) {
  // The row's type name is looked up by name, so a row whose stored name is not a known type reads
  // as Other.
  return entity::board_data_type_from_name(row.type_name).value_or(entity::BoardDataType::Other);
}

// An enumeration argument that may be left out: absent or None keeps `out` empty.
template <class Enum>
bool convert_optional_enum(PyObject* argument, const char* parameter, PyTypeObject* type,
                           std::optional<Enum>& out) {
  if (is_absent(argument)) return true;
  std::uint8_t code = 0;
  if (!convert_enum_code(argument, parameter, type, code)) return false;
  // The code that `convert_enum_code` produced from an instance of `type` is cast straight to the
  // store's enumeration.
  out = static_cast<Enum>(code);
  return true;
}

// --- Results ---------------------------------------------------------------------------

PyObject* board_data_object(entity::BoardData row) {
  // Converts a full stored row, as returned by the change writer, into a new Python board data
  // object.
  return new_board_data(py_board_data_from_row(std::move(row)));
}

// The rows whose item `keep` selects, as a Python list in order.
template <class Keep>
PyObject* board_data_list(std::vector<BoardListRow> rows, Keep keep) {
  // `keep` is applied to each converted item before any Python object exists, so items that are
  // filtered out never become objects.
  std::vector<BoardDataValue> kept;
  kept.reserve(rows.size());
  for (BoardListRow& row : rows) {
    BoardDataValue item = py_board_data_from_list_row(std::move(row));
    if (keep(item)) kept.push_back(std::move(item));
  }
  rows = {};  // the texts moved out; the rest goes before the objects come
  // The list is sized exactly to the kept items, and each slot is then filled in order.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(kept.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    PyObject* item = new_board_data(std::move(kept[i]));
    // Returning here drops `list` through `PyRef`, which releases the partly filled list together
    // with the items already placed in it.
    if (item == nullptr) return nullptr;
    // `PyList_SetItem` steals the new item's reference, so no release is needed here.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // takes the reference
  }
  return list.release();
}

// Counts of texts in the order each was first seen.
class OrderedCounts {
 public:
  void add(const std::string& key) {
    // The index of a new key is the current size of `counts_`, which is exactly where
    // `emplace_back` puts it. For example, adding "a", "b", "a" gives `counts_` =
    // [("a",2),("b",1)] and `index_` = {a:0, b:1}.
    auto [at, inserted] = index_.try_emplace(key, counts_.size());
    if (inserted) {
      counts_.emplace_back(key, 1);
    } else {
      ++counts_[at->second].second;
    }
  }

  // A new dict of the counts; null with the exception set on failure.
  PyObject* to_dict() const {
    // The dict receives the keys in first-seen order, and Python dicts keep their insertion order.
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [key, count] : counts_) {
      PyRef name(new_text(key));
      PyRef value(PyLong_FromSize_t(count));
      // `PyDict_SetItem` does not steal references, so `PyRef` releases `name` and `value` on
      // every pass, whether or not the insert succeeded.
      if (!name || !value || PyDict_SetItem(dict.get(), name.get(), value.get()) < 0) {
        return nullptr;
      }
    }
    return dict.release();
  }

 private:
  // Maps each key to its position in `counts_`.
  std::unordered_map<std::string, std::size_t> index_;
  // Holds the keys with their counts, in the order each key was first added.
  std::vector<std::pair<std::string, std::size_t>> counts_;
};

// --- Entries ---------------------------------------------------------------------------

PyObject* vesk_db_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"db_path", false}};
    Arguments<1> given;
    if (!bind_arguments({"VeskDb.__new__()", parameters}, args, kwargs, given)) return nullptr;
    const auto [db_path_arg] = given.objects();
    std::optional<std::string> db_path;
    // When `db_path` is absent or None, the optional stays empty, and the default path is used
    // below.
    if (!is_absent(db_path_arg) && !convert_text(db_path_arg, "db_path", db_path.emplace())) {
      return nullptr;
    }

    if (!db_path) {
      // On failure, the default-path lookup's error text becomes a logged runtime error.
      auto home_file = default_database_path();
      if (!home_file) return logged_runtime_error("VeskDb()", home_file.error());
      db_path = std::move(*home_file);
    }
    // The path is passed on unchanged after the "sqlite:" prefix; for example, "boards.db" becomes
    // "sqlite:boards.db".
    auto handle = core::open_database("sqlite:" + *db_path);
    if (!handle) return logged_runtime_error("VeskDb()", handle.error().to_string());
    // The handle is moved into the new instance and stays there until the instance is deallocated.
    return make_instance(type, VeskDbValue{std::move(*handle)});
  });
}

PyObject* create_board(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {
        {"title", true}, {"content", false}, {"board_type", false}, {"status", false}};
    Arguments<4> given;
    if (!bind_arguments({"VeskDb.create_board()", parameters}, args, kwargs, given)) return nullptr;
    // Arguments are bound before `self` is checked, so a wrongly named argument is reported first.
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [title_arg, content_arg, board_type_arg, status_arg] = given.objects();

    services::BoardDataInput input;
    std::optional<entity::BoardDataType> type;
    std::optional<entity::BoardDataStatus> status;
    if (!convert_text(title_arg, "title", input.title)) return nullptr;
    // When `content` is absent or None, `input.content` keeps its default value.
    if (!is_absent(content_arg) && !convert_text(content_arg, "content", input.content)) {
      return nullptr;
    }
    if (!convert_optional_enum(board_type_arg, "board_type", board_data_type_class(), type) ||
        !convert_optional_enum(status_arg, "status", board_data_status_class(), status)) {
      return nullptr;
    }
    input.board_type = type.value_or(entity::BoardDataType::Todo);
    input.status = std::string(entity::to_string(status.value_or(entity::BoardDataStatus::Todo)));

    VeskDbValue& db = db_of(self);
    // The created row comes back in `written->row` and is returned as the new object.
    auto written = domain::ChangeWriter(db.handle, nullptr).create(std::move(input));
    if (!written) return logged_runtime_error("VeskDb.create_board()", written.error().text);
    return board_data_object(std::move(*written->row));
  });
}

PyObject* get_board(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"id", true}};
    Arguments<1> given;
    if (!bind_arguments({"VeskDb.get_board()", parameters}, args, kwargs, given)) return nullptr;
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [id_arg] = given.objects();
    std::string id;
    if (!convert_text(id_arg, "id", id)) return nullptr;

    VeskDbValue& db = db_of(self);
    auto row = welk_core::services::find_board_row(db.handle, id);
    // A failed lookup raises an error, but an id with no row returns None; unlike `update_board`,
    // a missing id is not an exception here.
    if (!row) return logged_runtime_error("VeskDb.get_board()", row.error());
    if (!*row) Py_RETURN_NONE;
    return new_board_data(py_board_data_from_list_row(std::move(**row)));
  });
}

PyObject* list_boards(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"page", false},
                                               {"per_page", false},
                                               {"board_type", false},
                                               {"sort_by", false},
                                               {"sort_order", false}};
    Arguments<5> given;
    if (!bind_arguments({"VeskDb.list_boards()", parameters}, args, kwargs, given)) return nullptr;
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [page_arg, per_page_arg, board_type_arg, sort_by_arg, sort_order_arg] =
        given.objects();

    // These defaults match the docstring's: page 0, 20 per page, sorted by "updated_at",
    // descending.
    std::uint64_t page = 0;
    std::uint64_t per_page = 20;
    std::optional<entity::BoardDataType> wanted;
    std::string sort_by = "updated_at";
    std::string sort_order = "desc";
    // Only the enumeration argument treats None as absent.
    if (page_arg != nullptr && !convert_u64(page_arg, "page", page)) return nullptr;
    // Only an argument that was not passed at all keeps its default; passing None reaches
    // `convert_u64` like any other value.
    if (per_page_arg != nullptr && !convert_u64(per_page_arg, "per_page", per_page)) return nullptr;
    if (!convert_optional_enum(board_type_arg, "board_type", board_data_type_class(), wanted)) {
      return nullptr;
    }
    if (sort_by_arg != nullptr && !convert_text(sort_by_arg, "sort_by", sort_by)) return nullptr;
    if (sort_order_arg != nullptr && !convert_text(sort_order_arg, "sort_order", sort_order)) {
      return nullptr;
    }

    // The store cannot express an empty page size or an offset past the 64-bit signed
    // range; both pages are empty without asking it. A page size past that range on page 0
    // is every row, so it is capped rather than refused.
    if (per_page == 0 || (page != 0 && per_page > every_row / page)) return PyList_New(0);
    // Only page 0 can get here with a page size past the signed range. For example,
    // 18446744073709551615 becomes 9223372036854775807.
    per_page = std::min(per_page, every_row);

    VeskDbValue& db = db_of(self);
    auto rows = welk_core::services::list_board_rows(
        db.handle, page, per_page, sort_field_from(sort_by), sort_order_from(sort_order));
    if (!rows) return logged_runtime_error("VeskDb.list_boards()", rows.error());
    // The type filter runs on the page already fetched, so a page can hold fewer than `per_page`
    // items, or none, even when later pages hold items of that type.
    return board_data_list(std::move(*rows), [&](const BoardDataValue& item) {
      return !wanted || item.type == *wanted;
    });
  });
}

PyObject* update_board(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"id", true},
                                               {"title", false},
                                               {"content", false},
                                               {"board_type", false},
                                               {"status", false}};
    Arguments<5> given;
    if (!bind_arguments({"VeskDb.update_board()", parameters}, args, kwargs, given)) return nullptr;
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [id_arg, title_arg, content_arg, board_type_arg, status_arg] = given.objects();

    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<entity::BoardDataType> type;
    std::optional<entity::BoardDataStatus> status;
    if (!convert_text(id_arg, "id", id)) return nullptr;
    // A title that is absent or None keeps the stored title, through the fallback in the update
    // callback below.
    if (!is_absent(title_arg) && !convert_text(title_arg, "title", title.emplace())) return nullptr;
    if (!is_absent(content_arg) && !convert_text(content_arg, "content", content.emplace())) {
      return nullptr;
    }
    if (!convert_optional_enum(board_type_arg, "board_type", board_data_type_class(), type) ||
        !convert_optional_enum(status_arg, "status", board_data_status_class(), status)) {
      return nullptr;
    }

    VeskDbValue& db = db_of(self);
    auto written =
        domain::ChangeWriter(db.handle, nullptr)
            .update(id, [&](entity::BoardData row) -> std::optional<services::BoardDataInput> {
              services::BoardDataInput input;
              input.title = title ? std::move(*title) : std::move(row.title);
              input.content = content ? std::move(*content) : std::move(row.content);
              // Without `board_type`, the stored type name is mapped through `type_of_row`, so a
              // row with an unknown stored name is passed on as Other.
              input.board_type = type ? *type : type_of_row(row);
              // `input.status` is set only when a status was given; otherwise it stays at its
              // default.
              if (status) input.status = std::string(entity::to_string(*status));
              // The store clears a goal type that the request leaves out; an edit from
              // here must not wipe one set elsewhere.
              input.goal_type = std::move(row.goal_type);
              return input;
            });
    // The not-found case must be tested before the generic error line below, since both conditions
    // hold for a missing id; a missing id becomes a ValueError.
    if (!written && written.error().not_found) return raise(PyExc_ValueError, "Board not found");
    if (!written) return logged_runtime_error("VeskDb.update_board()", written.error().text);
    return board_data_object(std::move(*written->row));
  });
}

PyObject* delete_board(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"id", true}};
    Arguments<1> given;
    if (!bind_arguments({"VeskDb.delete_board()", parameters}, args, kwargs, given)) return nullptr;
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [id_arg] = given.objects();
    std::string id;
    if (!convert_text(id_arg, "id", id)) return nullptr;

    VeskDbValue& db = db_of(self);
    // As the terminal deletes: an older change of the item arriving later stays away.
    auto deleted = domain::ChangeWriter(db.handle, nullptr).remove(id);
    if (!deleted) return logged_runtime_error("VeskDb.delete_board()", deleted.error().text);
    // The method returns None once the writer reports success.
    Py_RETURN_NONE;
  });
}

PyObject* search_boards(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Parameter parameters[] = {{"query", true}};
    Arguments<1> given;
    if (!bind_arguments({"VeskDb.search_boards()", parameters}, args, kwargs, given)) {
      return nullptr;
    }
    if (!check_instance(self, vesk_db_class())) return nullptr;
    const auto [query_arg] = given.objects();
    std::string query;
    if (!convert_text(query_arg, "query", query)) return nullptr;
    // The query is lowered once, and each title and content is lowered per item, so "Milk" matches
    // "buy milk". An empty query matches every item, since `find("")` returns 0.
    query = welk_core::util::to_lower_case(query);

    VeskDbValue& db = db_of(self);
    auto rows =
        welk_core::services::list_board_rows(db.handle, 0, every_row, std::nullopt, std::nullopt);
    if (!rows) return logged_runtime_error("VeskDb.search_boards()", rows.error());
    return board_data_list(std::move(*rows), [&](const BoardDataValue& item) {
      return welk_core::util::to_lower_case(item.title).find(query) != std::string::npos ||
             welk_core::util::to_lower_case(item.content).find(query) != std::string::npos;
    });
  });
}

PyObject* get_stats(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    if (!check_instance(self, vesk_db_class())) return nullptr;
    VeskDbValue& db = db_of(self);
    // Reads just each row's type name and status text, not whole rows.
    auto rows = scan_types_and_statuses(db.handle);
    if (!rows) return logged_runtime_error("VeskDb.get_stats()", rows.error());

    OrderedCounts types;
    OrderedCounts statuses;
    // The stored texts are counted as they are, without mapping to known names. For rows (a, x),
    // (b, x), (a, y), the result is total 3, by_type {a: 2, b: 1} and by_status {x: 2, y: 1}.
    for (const auto& row : *rows) {
      types.add(row.type_name);
      statuses.add(row.status);
    }
    PyRef stats(PyDict_New());
    PyRef total(PyLong_FromSize_t(rows->size()));
    PyRef by_type(types.to_dict());
    PyRef by_status(statuses.to_dict());
    // `PyDict_SetItemString` does not steal references; the `PyRef` locals release all four
    // objects on every path.
    if (!stats || !total || !by_type || !by_status ||
        PyDict_SetItemString(stats.get(), "total", total.get()) < 0 ||
        PyDict_SetItemString(stats.get(), "by_type", by_type.get()) < 0 ||
        PyDict_SetItemString(stats.get(), "by_status", by_status.get()) < 0) {
      return nullptr;
    }
    return stats.release();
  });
}

// Each docstring opens with "name($self, ...)\n--\n\n", which Python reads as the method's text
// signature. The keyword-taking functions are cast through `void (*)()` to fit `PyCFunction`; with
// `METH_VARARGS | METH_KEYWORDS`, they are called with `(self, args, kwargs)`.
PyMethodDef methods[] = {
    {"create_board", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(create_board)),
     METH_VARARGS | METH_KEYWORDS,
     "create_board($self, title, content=None, board_type=None, status=None)\n--\n\n"
     "Create a board item\n\n"
     "# Arguments\n"
     "* `title` - Title of the board item\n"
     "* `content` - Content of the board item (default: empty string)\n"
     "* `board_type` - Type of the board item (default: Todo)\n"
     "* `status` - Status of the board item (default: Todo)"},
    {"get_board", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(get_board)),
     METH_VARARGS | METH_KEYWORDS,
     "get_board($self, id)\n--\n\n"
     "Get a board item by ID\n\n"
     "# Arguments\n"
     "* `id` - ID of the board item"},
    {"list_boards", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(list_boards)),
     METH_VARARGS | METH_KEYWORDS,
     "list_boards($self, page=0, per_page=20, board_type=None, sort_by=\"updated_at\", "
     "sort_order=\"desc\")\n--\n\n"
     "List board items with pagination\n\n"
     "# Arguments\n"
     "* `page` - Page number (0-based, default: 0)\n"
     "* `per_page` - Items per page (default: 20)\n"
     "* `board_type` - Filter by type (optional)\n"
     "* `sort_by` - Sort field: \"id\", \"created_at\", \"updated_at\", \"title\" "
     "(default: \"updated_at\")\n"
     "* `sort_order` - Sort order: \"asc\" or \"desc\" (default: \"desc\")"},
    {"update_board", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(update_board)),
     METH_VARARGS | METH_KEYWORDS,
     "update_board($self, id, title=None, content=None, board_type=None, status=None)\n--\n\n"
     "Update a board item\n\n"
     "# Arguments\n"
     "* `id` - ID of the board item to update\n"
     "* `title` - New title (optional)\n"
     "* `content` - New content (optional)\n"
     "* `board_type` - New type (optional)\n"
     "* `status` - New status (optional)"},
    {"delete_board", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(delete_board)),
     METH_VARARGS | METH_KEYWORDS,
     "delete_board($self, id)\n--\n\n"
     "Delete a board item\n\n"
     "# Arguments\n"
     "* `id` - ID of the board item to delete"},
    {"search_boards", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(search_boards)),
     METH_VARARGS | METH_KEYWORDS,
     "search_boards($self, query)\n--\n\n"
     "Search board items by title or content\n\n"
     "# Arguments\n"
     "* `query` - Search query string"},
    {"get_stats", get_stats, METH_NOARGS,
     "get_stats($self)\n--\n\n"
     "Get statistics about board items"},
    {nullptr, nullptr, 0, nullptr},
};

// Only construction and the method table are set here; the size and deallocation come from the
// `create_class` call below.
const PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(vesk_db_new)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

}  // namespace

PyTypeObject* vesk_db_class() {
  static PyTypeObject* type = nullptr;
  // The type is built on the first call and kept in the static, so later calls return the same
  // object. If `create_class` returns null, the static stays null and the next call tries again.
  if (type == nullptr) {
    type = create_class({"builtins.VeskDb", "Vesk database manager", "(db_path=None)",
                         sizeof(Instance<VeskDbValue>), dealloc_instance<VeskDbValue>, slots});
  }
  return type;
}

}  // namespace vesk_module
