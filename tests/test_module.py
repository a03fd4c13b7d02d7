"""The module as the interpreter sees it: attributes, classes, registration data, argument
binding and conversion."""

import subprocess
import sys

import pytest

import _vesk
from conftest import BUILD_DIR

CLASSES = [
    # name, documentation, text signature
    ("PyBoardDataType", "Board data type enum for Python", None),
    ("PyBoardDataStatus", "Board data status enum for Python", None),
    ("PyBoardData", "Board data item representation", None),
    ("PyUser", "User information", None),
    ("VeskDb", "Vesk database manager", "(db_path=None)"),
    ("VeskAuth", "Vesk authentication manager", "()"),
]
NO_CONSTRUCTOR = ["PyBoardDataType", "PyBoardDataStatus", "PyBoardData", "PyUser"]


def test_attributes_are_registered_in_order():
    expected = [name for name, _, _ in CLASSES] + ["run_tui", "__version__", "__author__"]
    assert _vesk.__all__ == expected
    assert _vesk.__version__ == "0.1.0"
    assert _vesk.__author__ == "The vesk team"
    assert _vesk.__doc__ == "Python module for vesk"


@pytest.mark.parametrize("name, doc, signature", CLASSES)
def test_class_names_docs_and_signatures(name, doc, signature):
    cls = getattr(_vesk, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__doc__ == doc
    assert cls.__text_signature__ == signature


@pytest.mark.parametrize("name", NO_CONSTRUCTOR)
@pytest.mark.parametrize("args", [(), (0,)])
def test_classes_without_constructor_refuse_creation(name, args):
    with pytest.raises(TypeError) as error:
        getattr(_vesk, name)(*args)
    assert str(error.value) == f"No constructor defined for {name}"


@pytest.mark.parametrize("name", [name for name, _, _ in CLASSES])
def test_classes_cannot_be_subclassed(name):
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Derived", (getattr(_vesk, name),), {})


METHODS = [
    ("VeskDb", "create_board", "($self, title, content=None, board_type=None, status=None)",
     "Create a board item"),
    ("VeskDb", "get_board", "($self, id)", "Get a board item by ID"),
    ("VeskDb", "list_boards",
     '($self, page=0, per_page=20, board_type=None, sort_by="updated_at", sort_order="desc")',
     "List board items with pagination"),
    ("VeskDb", "update_board", "($self, id, title=None, content=None, board_type=None, status=None)",
     "Update a board item"),
    ("VeskDb", "delete_board", "($self, id)", "Delete a board item"),
    ("VeskDb", "search_boards", "($self, query)", "Search board items by title or content"),
    ("VeskDb", "get_stats", "($self)", "Get statistics about board items"),
    ("PyBoardData", "to_dict", "($self)", None),
    ("PyBoardDataType", "label", "($self)", "Get the Chinese label for this type"),
    ("PyBoardDataType", "as_str", "($self)", "Convert to string representation"),
    ("PyBoardDataStatus", "as_str", "($self)", "Convert to string representation"),
    ("VeskAuth", "login", "($self, username, password)", "Login with username and password"),
    ("VeskAuth", "logout", "($self)", "Logout current user"),
    ("VeskAuth", "is_logged_in", "($self)", "Check if user is logged in"),
    ("VeskAuth", "get_username", "($self)", "Get current username if logged in"),
]


@pytest.mark.parametrize("cls, method, signature, summary", METHODS)
def test_method_registration(cls, method, signature, summary):
    function = getattr(getattr(_vesk, cls), method)
    assert function.__text_signature__ == signature
    if summary is None:
        assert function.__doc__ is None
        return
    # The summary, then one "# Arguments" line per parameter of the signature, in order.
    parameters = [p.split("=")[0] for p in signature[1:-1].split(", ")[1:]]
    lines = function.__doc__.split("\n")
    assert lines[0] == summary
    if parameters:
        assert lines[1:3] == ["", "# Arguments"]
        assert [line.split("`")[1] for line in lines[3:]] == parameters
        assert all(line.startswith("* `") and "` - " in line for line in lines[3:])
    else:
        assert lines == [summary]


def test_method_docstring_in_full():
    assert _vesk.VeskDb.list_boards.__doc__ == (
        "List board items with pagination\n\n# Arguments\n"
        "* `page` - Page number (0-based, default: 0)\n"
        "* `per_page` - Items per page (default: 20)\n"
        "* `board_type` - Filter by type (optional)\n"
        '* `sort_by` - Sort field: "id", "created_at", "updated_at", "title" (default: "updated_at")\n'
        '* `sort_order` - Sort order: "asc" or "desc" (default: "desc")'
    )


@pytest.mark.parametrize("prop", ["id", "title", "content", "type", "status", "created_at", "updated_at"])
def test_board_data_properties_are_undocumented(prop):
    assert getattr(_vesk.PyBoardData, prop).__doc__ is None


def test_second_initialisation_fails():
    script = (
        "import sys, _vesk\n"
        "del sys.modules['_vesk']\n"
        "try:\n"
        "    import _vesk\n"
        "except ImportError as e:\n"
        "    print('ImportError', e)\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, check=True,
        env={"PYTHONPATH": str(BUILD_DIR / "python")},
    )
    assert result.stdout.startswith("ImportError ")
    assert "only once" in result.stdout


def test_only_the_init_function_is_exported():
    module = BUILD_DIR / "python" / "_vesk.abi3.so"
    result = subprocess.run(["nm", "-D", "--defined-only", str(module)],
                            capture_output=True, text=True, check=True)
    symbols = [line.split()[-1] for line in result.stdout.splitlines() if line.strip()]
    assert symbols == ["PyInit__vesk"]




def test_import_maps_no_code_highlighting_library():
    """Qt and the grammar engine are loaded by the first code block, never by the import."""
    script = (
        "import _vesk\n"
        "print('\\n'.join(line.split()[-1] for line in open('/proc/self/maps') if '.so' in line))\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, check=True,
        env={"PYTHONPATH": str(BUILD_DIR / "python")},
    )
    mapped = result.stdout.splitlines()
    assert any(path.endswith("_vesk.abi3.so") for path in mapped)
    assert not [path for path in mapped if "Qt5" in path or "KF5" in path or "gant_highlighting" in path]
